#pragma once

// The socket API of Windows, and the type of its socket handles: SOCKET is 64 bits wide on
// 64-bit Windows and must never pass through an int.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <sys/types.h>

using SocketHandle = SOCKET;
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
