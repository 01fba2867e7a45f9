#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostServer.h"
#include "PluginLaunch.h"
#include "ProcessStats.h"
#include "process/FileContent.h"
#include "support/PluginLauncher.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(60000);

/// The resident memory of process `pid` in KiB; -1 when it cannot be read.
long long ResidentKilobytes(int pid) {
    const std::optional<std::string> status =
        FileContent::Read("/proc/" + std::to_string(pid) + "/status");
    return status ? ProcessStats::StatusField(*status, "VmRSS") : -1;
}

struct Case {
    const char* name;
    std::size_t settingsBytes;
    int presses;
    long long growthLimitKilobytes;
};

// The example counter stores its settings and shows its count on every press. Toward a host
// that reads nothing, each press's commands replace the last press's still waiting: the memory
// they take is that of one press, however many come.
TEST(HostNotReading, TheCountersCommandsWaitOncePerKeyNotOncePerPress) {
    const Case cases[] = {
        {"1 MB of settings, 200 presses", std::size_t{1} << 20, 200, 16LL * 1024},
        {"small settings, 20,000 presses", 16, 20000, 4LL * 1024},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        HostServer host;
        ChildProcess::Options options;
        options.environment = {{"CORVANE_LOG_PRIVATE", "1"}};  // the marker shows in the log
        auto counter =
            LaunchProgram("CORVANE_TEST_COUNTER", CORVANE_COUNTER_EXECUTABLE,
                          PluginLaunch::Arguments(std::to_string(host.Port()), "U"), options);
        ASSERT_TRUE(host.NextMessage(kWait)) << "no registration: " << counter->Stderr();
        ASSERT_TRUE(host.NextMessage(kWait));  // the counter's greeting to the host's log
        const std::string key = R"("action":"com.corvane.counter.count","context":"k")";
        host.Send("{" + key + R"(,"event":"willAppear"})");
        EXPECT_EQ(host.NextMessage(kWait), R"({"context":"k","event":"getSettings"})");
        const nlohmann::json settings = {{"count", 0},
                                         {"padding", std::string(test.settingsBytes, 'p')}};
        host.Send("{" + key + R"(,"event":"didReceiveSettings","payload":{"settings":)" +
                  settings.dump() + "}}");
        EXPECT_EQ(host.NextMessage(kWait),
                  R"({"context":"k","event":"setTitle","payload":{"target":0,"title":"0"}})");
        const long long before = ResidentKilobytes(counter->Pid());

        host.PauseReading();
        // The read the host still had pending takes this answer; then it reads nothing more.
        host.Send(R"({"action":"com.corvane.counter.count","context":"k0","event":"willAppear"})");
        EXPECT_EQ(host.NextMessage(kWait), R"({"context":"k0","event":"getSettings"})");
        for (int press = 0; press < test.presses; ++press) {
            host.Send("{" + key + R"(,"event":"keyDown"})");
            host.Send("{" + key + R"(,"event":"keyUp"})");
        }
        host.Send(R"({"event":"every-press-handled"})");
        ASSERT_TRUE(counter->WaitForStderr("every-press-handled", kWait));
        const long long after = ResidentKilobytes(counter->Pid());
        ASSERT_GT(before, 0);
        RecordProperty(std::string("GrowthKilobytes ") + test.name, std::to_string(after - before));
#if !defined(__SANITIZE_ADDRESS__)
        // Freed memory waits in AddressSanitizer's quarantine.
        EXPECT_LE(after - before, test.growthLimitKilobytes)
            << before << " KiB before the presses, " << after << " KiB after";
#endif
        host.ResumeReading();
        host.Close(websocketpp::close::status::normal, "");
        EXPECT_EQ(counter->WaitForExit(kWait), 0) << counter->Stderr().substr(0, 2000);
    }
}

// The example keeps the plumbing's bound on the keys shown, as the remote does: a host that shows
// ever new keys and hides none makes it grow no further once the bound is reached, and the
// log says so once.
TEST(CounterExample, KeysShownBeyondTheBoundLeaveMemoryFlat) {
    constexpr int kRound = 10000;
    HostServer host;
    ChildProcess::Options options;
    options.environment = {{"CORVANE_LOG_PRIVATE", "1"}};  // the markers show in the log
    auto counter =
        LaunchProgram("CORVANE_TEST_COUNTER", CORVANE_COUNTER_EXECUTABLE,
                      PluginLaunch::Arguments(std::to_string(host.Port()), "U"), options);
    ASSERT_TRUE(host.NextMessage(kWait)) << "no registration: " << counter->Stderr();
    int shown = 0;
    const auto round = [&host, &shown](const char* marker) {
        std::vector<std::string> frames;
        for (const int end = shown + kRound; shown < end; ++shown) {
            std::string context = "key-" + std::to_string(shown);
            context.resize(1000, 'c');
            frames.push_back(R"({"action":"com.corvane.counter.count","context":")" + context +
                             R"(","event":"willAppear"})");
        }
        frames.push_back(std::string(R"({"event":")") + marker + R"("})");
        host.SendTogether(frames);
    };
    round("first-round");
    ASSERT_TRUE(counter->WaitForStderr("first-round", kWait));
    const long long before = ResidentKilobytes(counter->Pid());
    round("second-round");
    ASSERT_TRUE(counter->WaitForStderr("second-round", kWait));
    const long long after = ResidentKilobytes(counter->Pid());
    ASSERT_GT(before, 0);
    RecordProperty("ResidentKilobytes", std::to_string(before) + " " + std::to_string(after));
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(after - before, 2048)
        << before << " KiB after the first round, " << after << " KiB after the second";
#endif
    host.Close(websocketpp::close::status::normal, "");
    EXPECT_EQ(counter->WaitForExit(kWait), 0);
    const std::string log = counter->Stderr();
    const std::string line = "Keys shown beyond 1024 or 64 KiB of contexts: not remembered";
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "more than one line";
}

}  // namespace
