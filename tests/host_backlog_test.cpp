/*
 * Plays sequences of queued frames, loop turns and measured backlogs against HostBacklog and
 * checks its answers. Frames queued since the loop's last turn are held apart from the rest of the
 * backlog, because the host had no chance to take them yet. A refused message is counted as a
 * drop, and the count is handed over once, either when the host has caught up or at the end.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "connection/HostBacklog.h"

namespace {

// Both bounds are inclusive: a backlog of 1000 is admitted and 1001 is not; 100 counts as caught
// up and 101 does not.
constexpr std::size_t kLimit = 1000;
constexpr std::size_t kCaughtUp = 100;

/// One step of the loop's life: a frame queued, the loop's turn to write, a message asking to
/// join the backlog (as measured then), or the check whether the host has caught up.
struct Step {
    enum Kind { Queue, Turn, Admit, CaughtUp } kind;
    std::size_t bytes;     // Queue: the frame; Admit and CaughtUp: the backlog measured
    std::size_t expected;  // Admit: 1 admitted, 0 dropped; CaughtUp: the drops reported
};

TEST(HostBacklog, JudgesWhatTheHostHasNotTakenSinceTheLoopCouldWrite) {
    // With 900 bytes fresh, a measured 1900 leaves 1000 and is admitted; after a turn nothing is
    // fresh, and 1800 is refused. With 500 fresh, a measured 600 leaves only 100, yet the drops
    // stay unreported until the loop has had its turn. In the last case the backlog is smaller
    // than the fresh bytes, where a plain unsigned subtraction would wrap.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"nothing waits", {{Step::Admit, 0, 1}, {Step::Admit, 1000, 1}, {Step::Admit, 1001, 0}}},
        {"what one read queued is not yet the host's to take",
         {{Step::Queue, 900, 0}, {Step::Admit, 1800, 1}, {Step::Admit, 1900, 1}}},
        {"once the loop could write it counts",
         {{Step::Queue, 900, 0}, {Step::Turn, 0, 0}, {Step::Admit, 1800, 0}}},
        {"what one read queues is bounded too", {{Step::Queue, 1001, 0}, {Step::Admit, 1001, 0}}},
        {"a turn after the host took everything",
         {{Step::Queue, 900, 0}, {Step::Turn, 0, 0}, {Step::Admit, 0, 1}}},
        {"the drops are reported once the host caught up and the loop could write",
         {{Step::Admit, 2000, 0},
          {Step::Admit, 2000, 0},
          {Step::CaughtUp, 101, 0},
          {Step::Queue, 500, 0},
          {Step::CaughtUp, 600, 0},
          {Step::Turn, 0, 0},
          {Step::CaughtUp, 100, 2},
          {Step::CaughtUp, 0, 0}}},
        {"the drops of one read are one episode, however fast the host reads",
         {{Step::Queue, 1001, 0},
          {Step::Admit, 1001, 0},
          {Step::CaughtUp, 1001, 0},
          {Step::Admit, 1001, 0},
          {Step::CaughtUp, 1001, 0},
          {Step::Turn, 0, 0},
          {Step::CaughtUp, 50, 2}}},
        {"a backlog smaller than the fresh frames (some already written)",
         {{Step::Queue, 900, 0}, {Step::Admit, 300, 1}, {Step::CaughtUp, 300, 0}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // One object lives through all steps of a case, so each answer depends on the steps before
        // it.
        HostBacklog backlog;
        for (std::size_t index = 0; index < test.steps.size(); ++index) {
            SCOPED_TRACE("step " + std::to_string(index));
            const Step& step = test.steps[index];
            switch (step.kind) {
                case Step::Queue:
                    backlog.Queued(step.bytes);
                    break;
                case Step::Turn:
                    backlog.LoopCouldWrite();
                    break;
                case Step::Admit:
                    EXPECT_EQ(backlog.Admit(step.bytes, kLimit) ? 1U : 0U, step.expected);
                    break;
                case Step::CaughtUp:
                    // Reporting also clears the count, hence the 0 expected right after the 2.
                    EXPECT_EQ(backlog.TakeDroppedOnceCaughtUp(step.bytes, kCaughtUp),
                              step.expected);
                    break;
            }
        }
    }
}

// Queued returns true for the first frame after a turn only, so a caller that schedules a turn on
// true schedules one for any number of frames.
TEST(HostBacklog, AsksForOneTurnPerRead) {
    HostBacklog backlog;
    EXPECT_TRUE(backlog.Queued(300));
    EXPECT_FALSE(backlog.Queued(300));
    backlog.LoopCouldWrite();
    EXPECT_TRUE(backlog.Queued(300));
}

// TakeDropped asks for no backlog measure, so drops can be collected even when the host never
// caught up; a second call finds nothing.
TEST(HostBacklog, HandsOverTheDropsLeftAtTheEnd) {
    HostBacklog backlog;
    EXPECT_FALSE(backlog.Admit(5000, kLimit));
    EXPECT_EQ(backlog.TakeDropped(), 1U);
    EXPECT_EQ(backlog.TakeDropped(), 0U);
}

}  // namespace
