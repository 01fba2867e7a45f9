/*
 * Checks how a dial's presses are limited: up to 200 at once, refilled at 200 a second, with the
 * drops gathered into episodes. Each call is handed its time as an offset from one fixed start, so
 * no test sleeps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "remote/DialRate.h"

namespace {

using std::chrono::milliseconds;

const DialRate::Clock::time_point kStart = DialRate::Clock::time_point{} + std::chrono::hours(1);

struct Step {
    int atMilliseconds;
    int presses;
    // Presses cut before the call. They count as dropped, so a turn with a cut begins an episode
    // even if its presses are all granted.
    long long capped;
    int granted;
    bool beginsEpisode;
    // Nonzero only on the call that ends an episode of several dropping turns, and then it
    // includes the first turn's drops. An episode of one turn, like the 20 cut in the second case,
    // reports 0.
    long long episodeDropped;
};

struct RateCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(DialRate, PressesBeyondTheRateAreDroppedAndCountedByEpisode) {
    const RateCase cases[] = {
        {"a hand's turn goes whole", {{0, 3, 0, 3, false, 0}, {80, 5, 0, 5, false, 0}}},
        {"a capped turn alone is an episode of its own",
         {{0, 50, 20, 50, true, 0}, {5000, 1, 0, 1, false, 0}}},
        {"a second's presses at once, then nothing",
         {{0, 50, 0, 50, false, 0},
          {0, 50, 0, 50, false, 0},
          {0, 50, 0, 50, false, 0},
          {0, 50, 0, 50, false, 0},
          {0, 50, 0, 0, true, 0},
          {0, 50, 1000, 0, false, 0},
          // Half a second gives back half a second's presses; the episode goes on.
          {500, 50, 0, 50, false, 0},
          {500, 80, 0, 50, false, 0},
          // A whole second's presses available again: the episode ends and is counted.
          {1500, 1, 0, 1, false, 50 + 1050 + 30}}},
        {"the next episode begins afresh",
         {{0, 50, 2147483597LL, 50, true, 0},
          {0, 50, 2147483597LL, 50, false, 0},
          {3000, 50, 10, 50, true, 2 * 2147483597LL},
          {3000, 50, 10, 50, false, 0}}},
    };
    for (const RateCase& rate : cases) {
        SCOPED_TRACE(rate.name);
        // Budget and episode carry over from step to step, so each case needs its own dial.
        DialRate dial;
        for (const Step& step : rate.steps) {
            SCOPED_TRACE(step.atMilliseconds);
            const DialRate::Grant grant =
                dial.Take(step.presses, step.capped, kStart + milliseconds(step.atMilliseconds));
            EXPECT_EQ(grant.presses, step.granted);
            EXPECT_EQ(grant.beginsEpisode, step.beginsEpisode);
            EXPECT_EQ(grant.episodeDropped, step.episodeDropped);
        }
    }
}

// The fastest turning of a hand, 20 ticks every 100 ms for 10 s, loses nothing; a host that
// sends 10,000 turns of 50 at once gets a second's presses.
TEST(DialRate, AHandNeverReachesTheRateAFloodDoes) {
    DialRate hand;
    for (int turn = 0; turn < 100; ++turn) {
        // 20 presses per 100 ms is exactly the refill, so the budget is full again before each
        // turn.
        const auto grant = hand.Take(20, 0, kStart + milliseconds(100 * turn));
        ASSERT_EQ(grant.presses, 20) << turn;
        ASSERT_FALSE(grant.beginsEpisode) << turn;
    }
    DialRate flood;
    long long sent = 0;
    int lines = 0;
    for (int turn = 0; turn < 10000; ++turn) {
        const auto grant = flood.Take(50, 2147483597LL, kStart);
        sent += grant.presses;
        lines += grant.beginsEpisode ? 1 : 0;
    }
    EXPECT_EQ(sent, 200);
    EXPECT_EQ(lines, 1);
    // A second later the budget is full, which ends the episode: 10000 turns of 2147483647 presses
    // asked for, less the 200 granted.
    EXPECT_EQ(flood.Take(1, 0, kStart + milliseconds(1000)).episodeDropped,
              10000 * (50 + 2147483597LL) - 200);
}

}  // namespace
