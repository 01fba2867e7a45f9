#include <gtest/gtest.h>

#include <chrono>

#include <asio/io_context.hpp>

#include "remote/WakeTimer.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
constexpr milliseconds kWait(5000);

// The time asked for last is the one that wakes, once; asked before Start or after Stop, no time
// wakes, and no wait keeps the loop running.
TEST(WakeTimer, WakesOnceAtTheTimeAskedForLastAndOnlyWhileRunning) {
    asio::io_context loop;
    int wakes = 0;
    WakeTimer timer([&] { ++wakes; });
    timer.WakeAt(steady_clock::now());  // not running yet
    EXPECT_EQ(loop.run_for(milliseconds(50)), 0u) << "nothing waited in the loop";

    loop.restart();
    timer.Start(loop);
    timer.WakeAt(steady_clock::now() + kWait);
    timer.WakeAt(steady_clock::now() + milliseconds(10));  // replaces the first
    const auto limit = steady_clock::now() + kWait;
    while (wakes == 0 && steady_clock::now() < limit) {
        loop.run_one_for(milliseconds(100));
    }
    ASSERT_EQ(wakes, 1);
    loop.run_for(kWait);
    EXPECT_EQ(wakes, 1) << "the replaced time woke too";

    loop.restart();
    timer.WakeAt(steady_clock::now() + kWait);
    timer.Stop();
    loop.run_for(kWait);
    EXPECT_TRUE(loop.stopped()) << "the stopped timer kept the loop running";
    EXPECT_EQ(wakes, 1);

    loop.restart();
    timer.WakeAt(steady_clock::now());  // stopped
    loop.run_for(milliseconds(50));
    EXPECT_EQ(wakes, 1);
}

}  // namespace
