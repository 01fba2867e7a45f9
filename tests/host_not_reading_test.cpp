#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/FileContent.h"
#include "devkit/HostServer.h"
#include "devkit/PluginLaunch.h"
#include "devkit/ProcessStats.h"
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
        // The log drops lines beyond its queue when its writer falls behind (a loaded machine):
        // the presses go in rounds whose lines fit in the queue, each awaited by its marker.
        constexpr int kRound = 500;
        for (int press = 0; press < test.presses;) {
            for (const int end = std::min(test.presses, press + kRound); press < end; ++press) {
                host.Send("{" + key + R"(,"event":"keyDown"})");
                host.Send("{" + key + R"(,"event":"keyUp"})");
            }
            const std::string marker = "handled-" + std::to_string(press);
            host.Send(R"({"event":")" + marker + R"("})");
            ASSERT_TRUE(counter->WaitForStderr(marker, kWait))
                << counter->Stderr().substr(counter->Stderr().size() - 2000);
        }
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
    auto counter = LaunchProgram("CORVANE_TEST_COUNTER", CORVANE_COUNTER_EXECUTABLE,
                                 PluginLaunch::Arguments(std::to_string(host.Port()), "U"));
    ASSERT_TRUE(host.NextMessage(kWait)) << "no registration: " << counter->Stderr();
    const auto shownEvent = [](const char* event, const std::string& context) {
        return R"({"action":"com.corvane.counter.count","context":")" + context + R"(","event":")" +
               event + R"("})";
    };
    const auto contextOf = [](int key) {
        std::string context = "key-" + std::to_string(key);
        context.resize(1000, 'c');
        return context;
    };
    int shown = 0;
    // A round ends with a remembered key hidden and a new one shown: the counter asks for the
    // new one's settings once it has taken every frame before.
    const auto round = [&](int end) {
        std::vector<std::string> frames;
        for (; shown < end; ++shown) {
            frames.push_back(shownEvent("willAppear", contextOf(shown)));
        }
        const std::string probe = "probe-" + std::to_string(shown);
        frames.push_back(shownEvent("willDisappear", contextOf(shown / kRound - 1)));
        frames.push_back(shownEvent("willAppear", probe));
        host.SendTogether(frames);
        const std::string asked = R"({"context":")" + probe + R"(","event":"getSettings"})";
        std::optional<std::string> message;
        do {
            message = host.NextMessage(kWait);
        } while (message && *message != asked);
        return message.has_value();
    };
    ASSERT_TRUE(round(kRound));
    const long long before = ResidentKilobytes(counter->Pid());
    ASSERT_TRUE(round(2 * kRound));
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
