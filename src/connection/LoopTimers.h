#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "connection/LoopWork.h"

class HandlerFailures;

/// The plugin's timers on the connection's event loop: one-shot or repeating, each tied to a
/// key or to none. Timers added before the loop starts wait for it; Stop ends them all for
/// good. Every call and every callback is on the loop's thread.
class LoopTimers : public LoopWork {
public:
    using TimerID = std::uint64_t;

    /// Runs the callbacks through `failures`, which must outlive this object.
    explicit LoopTimers(HandlerFailures& failures) : mFailures(failures) {}
    ~LoopTimers() override;

    LoopTimers(const LoopTimers&) = delete;
    LoopTimers& operator=(const LoopTimers&) = delete;

    void Start(asio::io_context& loop) override;
    void Stop() override;

    /// A timer that runs `callback` after `delay`, and again every `delay` when `repeating`
    /// (a repeating delay is at least 1 ms); 0 once stopped.
    TimerID Add(std::chrono::milliseconds delay, bool repeating, std::function<void()> callback,
                const std::string& context);
    /// Ends the timer `timer`, if it is still there.
    void Cancel(TimerID timer);
    /// Ends every timer tied to `context`.
    void CancelTied(const std::string& context);

private:
    struct Timer {
        std::chrono::milliseconds delay;
        bool repeating;
        std::function<void()> callback;
        std::string context;
        std::unique_ptr<asio::steady_timer> wait;  ///< null until the loop runs
    };

    HandlerFailures& mFailures;
    asio::io_context* mLoop = nullptr;
    bool mStopped = false;
    TimerID mLastID = 0;
    /// Shared with a callback running, so that it may cancel its own timer.
    std::map<TimerID, std::shared_ptr<Timer>> mTimers;

    /// Has the timer `id` go off at `when`.
    void Arm(TimerID id, Timer& timer, std::chrono::steady_clock::time_point when);
    void Fire(TimerID id, const asio::error_code& error);
};
