#pragma once

#include <chrono>

/// How many presses the volume dials may send, whatever the host says: at most a second's
/// rate at once, refilled at that rate; the rest are dropped. Drops come in episodes: one begins
/// with the first turn that loses presses (to this rate or to a turn's own cap) and ends at the
/// first turn that finds a whole second's presses available again. Time is an argument.
class DialRate {
public:
    using Clock = std::chrono::steady_clock;

    /// Presses a second, far above any hand: a fast spin of a dial is some tens of ticks a
    /// second, while a host gone wild can send a million.
    static constexpr int kPressesPerSecond = 200;

    /// What one turn may send, and what the log must say.
    struct Grant {
        int presses = 0;               ///< the presses that go out
        bool beginsEpisode = false;    ///< this turn loses presses, the first of its episode
        long long episodeDropped = 0;  ///< an episode of more than one turn ended before this
                                       ///< one: the presses it dropped in all, otherwise 0
    };

    explicit DialRate(int pressesPerSecond = kPressesPerSecond);

    /// A turn at `now` that asks for `presses` and has already lost `capped` to its own cap.
    Grant Take(int presses, long long capped, Clock::time_point now);

private:
    double mRate;
    double mAvailable;
    Clock::time_point mLast{};
    bool mInEpisode = false;
    int mEpisodeTurns = 0;
    long long mEpisodeDropped = 0;

    void Refill(Clock::time_point now);
};
