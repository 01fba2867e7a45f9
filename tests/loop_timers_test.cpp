#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "connection/HandlerFailures.h"
#include "connection/LoopTimers.h"
#include "logging/Logger.h"
#include "platform/SystemLog.h"
#include "support/LogFile.h"

namespace {

using std::chrono::milliseconds;

/// Timers on a loop of their own; the loop runs until no timer is left, so every test ends
/// when its timers do.
class LoopTimersTest : public ::testing::Test {
protected:
    LogFile logFile;
    Logger logger{logFile.WriteEnd(), nullptr, false, 1 << 16};
    HandlerFailures failures{logger};
    asio::io_context loop;
    LoopTimers timers{failures};
    std::vector<std::string> runs;

    /// A callback that writes down `name`.
    std::function<void()> Note(const std::string& name) {
        return [this, name] { runs.push_back(name); };
    }

    /// A repeating timer that writes down `name` and cancels itself on its `times`th run.
    LoopTimers::TimerID Repeat(const std::string& name, int times, const std::string& context) {
        auto id = std::make_shared<LoopTimers::TimerID>(0);
        auto left = std::make_shared<int>(times);
        *id = timers.Add(
            milliseconds(1), true,
            [this, name, id, left] {
                runs.push_back(name);
                if (--*left == 0) {
                    timers.Cancel(*id);
                }
            },
            context);
        return *id;
    }

    std::string Log() {
        EXPECT_TRUE(logger.Flush(milliseconds(5000)));
        return logFile.ReadAll();
    }
};

TEST_F(LoopTimersTest, AOneShotRunsOnceAndARepeatingOneUntilCancelled) {
    timers.Start(loop);
    timers.Add(milliseconds(0), false, Note("once"), "");
    Repeat("tick", 3, "");
    loop.run();
    EXPECT_EQ(runs, (std::vector<std::string>{"once", "tick", "tick", "tick"}));
}

TEST_F(LoopTimersTest, TimersAddedBeforeTheLoopWaitForIt) {
    timers.Add(milliseconds(0), false, Note("early"), "");
    loop.run();  // nothing hung on the loop yet: it returns at once
    EXPECT_TRUE(runs.empty());
    loop.restart();
    timers.Start(loop);
    timers.Start(loop);  // a second start arms nothing twice
    loop.run();
    EXPECT_EQ(runs, std::vector<std::string>{"early"});
}

TEST_F(LoopTimersTest, CancellingAKeysTimersLeavesTheOthers) {
    timers.Start(loop);
    timers.Add(milliseconds(0), false, Note("k1 once"), "k1");
    Repeat("k1 tick", 5, "k1");
    timers.Add(milliseconds(0), false, Note("untied"), "");
    const auto cancelled = timers.Add(milliseconds(0), false, Note("cancelled"), "k2");
    timers.Add(milliseconds(1), false, Note("k2 later"), "k2");
    timers.Cancel(cancelled);
    timers.Cancel(cancelled);  // twice, or an unknown one: nothing
    timers.Cancel(12345);
    timers.CancelTied("k1");
    loop.run();
    EXPECT_EQ(runs, (std::vector<std::string>{"untied", "k2 later"}));
}

// The connection's end stops every timer at once: none holds the loop, none starts again.
TEST_F(LoopTimersTest, StopEndsEveryTimerForGood) {
    timers.Start(loop);
    Repeat("forever", -1, "");
    timers.Add(
        milliseconds(0), false,
        [this] {
            runs.push_back("stop");
            timers.Stop();
        },
        "");
    loop.run();  // returns: the repeating timer is gone
    EXPECT_EQ(timers.Add(milliseconds(0), false, Note("after"), ""), 0U);
    timers.Start(loop);
    loop.restart();
    loop.run();
    // The repeating timer may run before the stop when adding the two took over a millisecond
    // (Wine): what matters is that nothing runs after it.
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back(), "stop");
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "stop"), 1);
}

// A callback that throws is logged once and its timer goes on.
TEST_F(LoopTimersTest, ACallbackThatThrowsIsLoggedAndItsTimerGoesOn) {
    timers.Start(loop);
    auto left = std::make_shared<int>(3);
    auto id = std::make_shared<LoopTimers::TimerID>(0);
    *id = timers.Add(
        milliseconds(1), true,
        [this, left, id] {
            runs.push_back("run");
            if (--*left == 0) {
                timers.Cancel(*id);
            }
            throw std::runtime_error("no such key");
        },
        "");
    loop.run();
    EXPECT_EQ(runs, (std::vector<std::string>{"run", "run", "run"}));
    EXPECT_EQ(Log(), "Handler of timer failed: no such key\n");
}

}  // namespace
