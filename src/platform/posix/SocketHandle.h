#pragma once

// The socket API of POSIX systems, and the type of its socket handles.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;
