#include "connection/LoopTimers.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "connection/HandlerFailures.h"

LoopTimers::~LoopTimers() {
    Stop();
}

void LoopTimers::Start(asio::io_context& loop) {
    if (mLoop != nullptr || mStopped) {
        return;
    }
    mLoop = &loop;
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, timer] : mTimers) {
        Arm(id, *timer, now + timer->delay);
    }
}

void LoopTimers::Stop() {
    mStopped = true;
    mLoop = nullptr;
    mTimers.clear();  // a timer's destruction cancels its wait
}

LoopTimers::TimerID LoopTimers::Add(std::chrono::milliseconds delay, bool repeating,
                                    std::function<void()> callback, const std::string& context) {
    if (mStopped) {
        return 0;
    }
    // A repeating timer of no delay would run the loop for nothing else.
    delay = std::max(delay, std::chrono::milliseconds(repeating ? 1 : 0));
    const TimerID id = ++mLastID;
    auto& timer = mTimers[id] =
        std::make_shared<Timer>(Timer{delay, repeating, std::move(callback), context, nullptr});
    if (mLoop != nullptr) {
        Arm(id, *timer, std::chrono::steady_clock::now() + delay);
    }
    return id;
}

void LoopTimers::Cancel(TimerID timer) {
    mTimers.erase(timer);
}

void LoopTimers::CancelTied(const std::string& context) {
    for (auto timer = mTimers.begin(); timer != mTimers.end();) {
        timer = timer->second->context == context ? mTimers.erase(timer) : std::next(timer);
    }
}

void LoopTimers::Arm(TimerID id, Timer& timer, std::chrono::steady_clock::time_point when) {
    if (!timer.wait) {
        timer.wait = std::make_unique<asio::steady_timer>(*mLoop);
    }
    timer.wait->expires_at(when);
    timer.wait->async_wait([this, id](const asio::error_code& error) { Fire(id, error); });
}

void LoopTimers::Fire(TimerID id, const asio::error_code& error) {
    const auto found = mTimers.find(id);
    if (error || found == mTimers.end()) {
        return;  // cancelled: the timer has gone, or is going
    }
    const std::shared_ptr<Timer> timer = found->second;  // kept while its callback runs
    if (timer->repeating) {
        // On the beat; beats a stalled loop missed are skipped, not run in a burst.
        const auto now = std::chrono::steady_clock::now();
        Arm(id, *timer, std::max(timer->wait->expiry() + timer->delay, now));
    } else {
        mTimers.erase(found);
    }
    mFailures.Run("timer", timer->callback);
}
