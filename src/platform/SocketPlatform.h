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

    /// The error the system holds for `handle` (SO_ERROR), 0 when none; reading clears it.
    static int TakePendingError(SocketHandle handle);

    /// The error number of the last failed socket call on this thread.
    static int LastError();

    /// True when the last failed socket call on this thread was cut short by a signal.
    static bool Interrupted();

    /// Makes LastError() tell that a send had no destination address, for a send refused before
    /// it reached the system.
    static void SetNoDestination();

    /// True when `error` is the one SetNoDestination leaves.
    static bool IsNoDestination(int error);

    /// True when `error` is how this platform reports a datagram refused by its peer (nobody
    /// listens on the port it was sent to).
    static bool IsRefused(int error);
};
