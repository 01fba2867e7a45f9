#pragma once

#include <sys/types.h>

/// The few socket calls that differ between platforms.
class SocketPlatform {
public:
    /// A peer that resets the connection must not kill the process with SIGPIPE.
    static void DisableSigpipe(int descriptor);

    /// Flags for send(): whatever keeps SIGPIPE away on this platform.
    static int SendFlags();

    /// The error number of the last failed socket call on this thread.
    static int LastError();

    /// True when `error` is how this platform reports a datagram refused by its peer (nobody
    /// listens on the port it was sent to).
    static bool IsRefused(int error);
};
