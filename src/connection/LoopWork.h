#pragma once

#include <asio/io_context.hpp>

/// What a plugin hangs on the connection's event loop (a socket it waits on, a timer): started
/// with the loop, stopped when the connection ends, so that its waits cannot keep the loop
/// running once the host is gone. Runs in the loop's thread, like every handler.
class LoopWork {
public:
    virtual ~LoopWork() = default;

    /// Begins waiting in `loop`; a second call does nothing.
    virtual void Start(asio::io_context& loop) = 0;

    /// Cancels every wait and lets go of what it made in the loop (timers, socket objects), so
    /// that none keeps the loop running and none outlives it.
    virtual void Stop() = 0;

protected:
    LoopWork() = default;
    LoopWork(const LoopWork&) = default;
    LoopWork& operator=(const LoopWork&) = default;
};
