#pragma once

#include <cerrno>

/// Calls `call` until it does not fail on a signal, and returns its last result: a negative
/// result while `interrupted()` is true means the call was cut short and is made again. A signal
/// handler installed without SA_RESTART makes blocking calls fail that way.
template <typename Call, typename Interrupted>
auto RetryInterrupted(const Call& call, const Interrupted& interrupted) {
    auto result = call();
    while (result < 0 && interrupted()) {
        result = call();
    }
    return result;
}

/// Whether the last failed C library call (not a socket call: see SocketPlatform) was cut short
/// by a signal.
inline bool InterruptedCall() {
    return errno == EINTR;
}
