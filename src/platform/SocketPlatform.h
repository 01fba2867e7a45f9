#pragma once

#include <string>

#include "platform/SocketHandle.h"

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

    /// The error number of the last failed socket call on this thread.
    static int LastError();

    /// True when the last failed socket call on this thread was cut short by a signal.
    static bool Interrupted();

    /// Makes LastError() tell that a send had no destination address, for a send refused before
    /// it reached the system.
    static void SetNoDestination();

    /// True when `error` is the one SetNoDestination leaves. For the tests: callers only pass
    /// the number on and show its text, and the number differs by platform.
    static bool IsNoDestination(int error);

    /// The system's text for the error number `error`, in UTF-8, on one line.
    static std::string ErrorText(int error);

    /// True when `error`, from a send or a receive on a connected datagram socket, is how this
    /// platform reports a datagram refused by its peer (nobody listens on the port it was sent
    /// to).
    static bool IsRefused(int error);

    /// The error number waiting on `handle` (a refusal of a connected datagram socket's datagram,
    /// say), taken off it; 0 when none waits, or where the platform tells such errors only to a
    /// receive.
    static int TakeWaitingError(SocketHandle handle);

    /// True when `error`, from a send on a non-blocking datagram socket, says that the socket
    /// cannot take the datagram now but may later: its buffer or the interface's queue is full.
    static bool WouldBlock(int error);

    /// Waits up to `milliseconds` until `handle` can send; false when it cannot by then or the
    /// wait fails.
    static bool WaitWritable(SocketHandle handle, int milliseconds);

    /// True when a receive that ended with `error` (a refusal or any other error) hears no
    /// later refusal on that socket: only sends find them from then on.
    static bool ReceiveDeafAfter(int error);
};
