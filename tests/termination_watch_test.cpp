#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <vector>

#include <asio/io_context.hpp>

#include "connection/TerminationWatch.h"
#include "platform/ProcessPlatform.h"

namespace {

// Real signals, raised in this process: while the watch exists its handlers take them, and
// before it begins they are held as main holds them.
TEST(TerminationWatch, RunsOnceOnTheLoopForTheFirstSignalWhenEverItCame) {
    const std::vector<int> signals = ProcessPlatform::TerminationSignals();
    ASSERT_GE(signals.size(), 2U);
    const int first = signals[0];
    const int second = signals[1];
    const struct {
        const char* name;
        std::vector<int> held;   // raised while held, before the watch began
        std::vector<int> later;  // raised once the watch has begun
        bool stopped;            // the watch is stopped before the loop runs
        int calls;
    } cases[] = {
        {"held before the watch began", {first}, {}, false, 1},
        {"after the watch began", {}, {first}, false, 1},
        {"the other signal after the watch began", {}, {second}, false, 1},
        {"one held and one after", {first}, {second}, false, 1},
        {"two held", {first, second}, {}, false, 1},
        {"the same one twice after", {}, {first, first}, false, 1},
        {"none, stopped", {}, {}, true, 0},
        {"held, stopped before the loop ran", {first}, {}, true, 0},
        {"after, stopped before the loop ran", {}, {first}, true, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        asio::io_context loop;
        int calls = 0;
        ProcessPlatform::HoldTerminationSignals();
        for (const int signal : test.held) {
            std::raise(signal);
        }
        TerminationWatch watch(loop, [&calls] { ++calls; });
        for (const int signal : test.later) {
            std::raise(signal);
        }
        if (test.stopped) {
            watch.Stop();  // as when the connection has ended: nothing may run, the loop ends
        }
        loop.run_for(std::chrono::seconds(10));
        EXPECT_TRUE(loop.stopped()) << "the watch still keeps the loop running";
        EXPECT_EQ(calls, test.calls);
    }
}

}  // namespace
