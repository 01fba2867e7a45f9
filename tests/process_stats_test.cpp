/*
 * Checks how process figures are taken from Linux proc text and from a running process. The first
 * two tests feed fixed text to the parsers and expect -1 where a figure can't be found. The last
 * one polls a real child until its counters move, then kills it and waits for its exit before
 * expecting no reading.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "devkit/ChildProcess.h"
#include "devkit/ProcessStats.h"

namespace {

TEST(ProcessStats, CpuTicksFromStat) {
    struct Case {
        const char* name;
        std::string text;
        long long ticks;
    };
    // Counting the state letter S as field 3, user and system time are fields 14 and 15: 250 + 40
    // = 290 ticks. The name may itself hold spaces and parentheses, so fields count from the last
    // closing one.
    const std::string tail = " S 1 2 3 0 -1 4194560 100 0 0 0 250 40 0 0 20 0 3 0 99 1000 200\n";
    const Case cases[] = {
        {"plain name", "1234 (corvane-remote)" + tail, 290},
        {"name with spaces and parentheses", "1234 (a b) (c))" + tail, 290},
        {"cut before the times", "1234 (x) S 1 2 3 0 -1 4194560 100 0 0 0", -1},
        {"no name", "garbage", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProcessStats::CpuTicksFromStat(c.text), c.ticks);
    }
}

TEST(ProcessStats, StatusField) {
    const std::string status =
        "Name:\tnode\nVmPeak:\t  900 kB\nVmHWM:\t   4242 kB\n"
        "voluntary_ctxt_switches:\t17\nnonvoluntary_ctxt_switches:\t3\n";
    struct Case {
        const char* name;
        long long value;
    };
    const Case cases[] = {
        {"VmHWM", 4242},
        {"voluntary_ctxt_switches", 17},
        {"nonvoluntary_ctxt_switches", 3},  // not confused with the voluntary line
        {"VmRSS", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProcessStats::StatusField(status, c.name), c.value);
    }
}

TEST(ProcessStats, CountsALiveProcessAndNothingOnceReaped) {
    // The exec keeps the same pid, so the loop's counters stay readable while sleep holds the
    // process alive beyond the 20-second deadline.
    ChildProcess child("/bin/sh", {"-c",
                                   "i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done; "
                                   "exec sleep 30"});
    // Wait (bounded) until the loop has used measurable CPU time and been switched out once: a
    // loop on an idle processor can use a tick before its first switch (at the latest, sleep's).
    std::optional<ProcessStats::Usage> usage;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        usage = ProcessStats::Read(child.Pid());
        if (usage && usage->cpuSeconds > 0 && usage->contextSwitches > 0) {
            break;
        }
        usleep(10000);
    }
    ASSERT_TRUE(usage.has_value());
    EXPECT_GT(usage->cpuSeconds, 0);
    EXPECT_GT(usage->peakRssKiB, 0);
    EXPECT_GT(usage->contextSwitches, 0);

    child.Signal(SIGKILL);
    // A killed child keeps its proc entry as a zombie until it is waited for, so this must precede
    // the last read.
    ASSERT_TRUE(child.WaitForExit(std::chrono::seconds(10)).has_value());
    EXPECT_FALSE(ProcessStats::Read(child.Pid()).has_value());
}

}  // namespace
