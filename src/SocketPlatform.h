#pragma once

#include "SocketHandle.h"

/// The few socket calls that differ between platforms.
class SocketPlatform {
public:
    /// A new socket of `type` (SOCK_STREAM or SOCK_DGRAM) over IPv4, or kNoSocket. Starts the
    /// platform's socket library first where it needs starting.
    static SocketHandle Open(int type);

    /// Closes `handle`.
    static void Close(SocketHandle handle);

    /// A peer that resets the connection must not kill the process with SIGPIPE.
    static void DisableSigpipe(SocketHandle handle);

    /// Flags for send(): whatever keeps SIGPIPE away on this platform.
    static int SendFlags();
};
