#pragma once

#include <chrono>

/// Decides when something that failed may be tried again: at most once per interval, however
/// often it is asked.
class RetryPacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit RetryPacer(Clock::duration interval);

    /// True for the first call and then when `interval` has passed since the last true; every
    /// true counts as an attempt.
    bool Due(Clock::time_point now);

private:
    Clock::duration mInterval;
    Clock::time_point mLastAttempt;
    bool mAttempted = false;
};
