#include "base/RetryPacer.h"

RetryPacer::RetryPacer(Clock::duration interval) : mInterval(interval) {}

bool RetryPacer::Due(Clock::time_point now) {
    if (mAttempted && now - mLastAttempt < mInterval) {
        return false;
    }
    mAttempted = true;
    mLastAttempt = now;
    return true;
}
