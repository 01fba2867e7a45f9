/*
 * A token bucket that counts in fractions of a press: each Take first refills it by the time
 * passed, then grants, then books what was lost.
 */
#include "remote/DialRate.h"

#include <algorithm>
#include <cmath>

DialRate::DialRate(int pressesPerSecond) : mRate(pressesPerSecond), mAvailable(pressesPerSecond) {}

void DialRate::Refill(Clock::time_point now) {
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - mLast).count());
    mAvailable = std::min(mRate, mAvailable + seconds * mRate);
    mLast = std::max(mLast, now);
}

DialRate::Grant DialRate::Take(int presses, long long capped, Clock::time_point now) {
    Refill(now);
    Grant grant;
    if (mInEpisode && mAvailable >= mRate) {
        // An episode of one turn was already told by beginsEpisode. The same turn can end one
        // episode and begin the next.
        grant.episodeDropped = mEpisodeTurns > 1 ? mEpisodeDropped : 0;
        mInEpisode = false;
    }
    // With 30.5 available, 40 presses and 10 capped: 30 go out, 0.5 stays and 20 count as dropped.
    grant.presses = std::min(presses, static_cast<int>(std::floor(mAvailable)));
    mAvailable -= grant.presses;
    const long long dropped = capped + (presses - grant.presses);
    if (dropped > 0) {
        grant.beginsEpisode = !mInEpisode;
        if (!mInEpisode) {
            mInEpisode = true;
            mEpisodeTurns = 0;
            mEpisodeDropped = 0;
        }
        ++mEpisodeTurns;
        mEpisodeDropped += dropped;
    }
    return grant;
}
