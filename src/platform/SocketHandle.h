#pragma once

// The socket API of the platform built for, and the type of its socket handles: the one place
// above the platforms' folders that picks one of them.
#if defined(_WIN32)
#include "platform/windows/SocketHandle.h"
#else
#include "platform/posix/SocketHandle.h"
#endif
