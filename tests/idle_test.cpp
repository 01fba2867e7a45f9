#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "devkit/ChildProcess.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/HostEvents.h"
#include "devkit/HostServer.h"
#include "devkit/KeyDatagram.h"
#include "devkit/PluginLaunch.h"
#include "devkit/ProcessStats.h"
#include "remote/RemoteConfig.h"

// An idle plugin sleeps: while nothing arrives, no timer, log writer or thread of its own may
// wake it. Counted by the kernel, so a library upgrade that re-arms a timer shows here.

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);
// Longer than the WebSocket library's handshake time-out (5 s), whose timer would be the first
// to go off for nothing.
constexpr milliseconds kIdle(6000);
constexpr milliseconds kSettleStep(250);

std::optional<long long> ContextSwitches(pid_t pid) {
    const auto usage = ProcessStats::Read(pid);
    return usage ? std::optional<long long>(usage->contextSwitches) : std::nullopt;
}

/// The switch count once two readings `kSettleStep` apart agree: the last key event and its
/// log line are behind the plugin. Nothing when it does not settle within `kWait`.
std::optional<long long> SettledContextSwitches(pid_t pid) {
    std::optional<long long> previous = ContextSwitches(pid);
    for (auto waited = milliseconds(0); previous && waited < kWait; waited += kSettleStep) {
        std::this_thread::sleep_for(kSettleStep);
        const std::optional<long long> now = ContextSwitches(pid);
        if (now == previous) {
            return now;
        }
        previous = now;
    }
    return std::nullopt;
}

TEST(Idle, ConnectedPluginMakesNoWakeUps) {
    DatagramReceiver companion(static_cast<std::uint16_t>(corvane::kCompanionPort));
    HostServer host;
    ChildProcess plugin(CORVANE_REMOTE_PATH,
                        PluginLaunch::Arguments(std::to_string(host.Port()), "U"));
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    host.Send(HostEvents("DEV1").KeyEvent("keyDown", "idle", "ctx"));
    ASSERT_EQ(companion.Receive(kWait), KeyDatagram::Of("idle", "keyDown"));
    ASSERT_TRUE(plugin.WaitForStderr("OnMessage: <private>\n", kWait)) << plugin.Stderr();

    const std::optional<long long> before = SettledContextSwitches(plugin.Pid());
    ASSERT_TRUE(before);
    std::this_thread::sleep_for(kIdle);  // the span observed, not a wait for an event
    const std::optional<long long> after = ContextSwitches(plugin.Pid());
    ASSERT_TRUE(after);
    EXPECT_EQ(*after - *before, 0) << "wake-ups of an idle plugin over " << kIdle.count() << " ms";

    host.Close(websocketpp::close::status::normal, "");
    EXPECT_EQ(plugin.WaitForExit(kWait), 0);
}

}  // namespace
