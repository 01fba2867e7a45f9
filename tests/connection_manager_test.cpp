#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "Common/ESDConnectionManager.h"
#include "connection/LoopWork.h"
#include "devkit/HostServer.h"
#include "devkit/TextQueue.h"
#include "logging/Logger.h"
#include "support/HeapTakes.h"
#include "support/Loopback.h"
#include "support/RecordingPlugin.h"
#include "support/StdoutCapture.h"
#include "support/TickingPlugin.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);

/// The real connection manager, run on a thread against a host in this process.
class ConnectionManagerTest : public ::testing::Test {
protected:
    HostServer host;
    RecordingPlugin plugin;

    std::future<void> Run(ESDConnectionManager& manager) {
        return std::async(std::launch::async, [&manager] { manager.Run(); });
    }
};

TEST_F(ConnectionManagerTest, LinksThePluginBack) {
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &plugin);
    EXPECT_EQ(plugin.ConnectionManager(), &manager);
}

TEST_F(ConnectionManagerTest, HandlerErrorsAndBinaryFramesLeaveTheConnectionWorking) {
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &plugin);
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    host.Send(R"({"action":"throw","event":"keyDown"})");
    host.Send(R"({"action":"a","event":"keyDown"})", websocketpp::frame::opcode::binary);
    host.Send(R"({"action":"after","event":"keyUp"})");
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(plugin.calls, std::vector<std::string>{"KeyUp|after||null|"});
}

/// TCP_NODELAY of this process's IPv4 stream sockets that have `port` at one end, by which
/// end: "local" for the host's side of a connection, "peer" for the plugin's.
std::map<std::string, int> NoDelayByEnd(std::uint16_t port) {
    std::map<std::string, int> found;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(folder)) {
        const int descriptor = std::atoi(entry->d_name);
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localLength = sizeof(local);
        socklen_t peerLength = sizeof(peer);
        int type = 0;
        socklen_t typeLength = sizeof(type);
        if (entry->d_name[0] == '.' ||
            getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 ||
            type != SOCK_STREAM ||
            getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            local.sin_family != AF_INET ||
            getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            continue;  // not a connected IPv4 stream socket
        }
        int noDelay = -1;
        socklen_t noDelayLength = sizeof(noDelay);
        getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, &noDelayLength);
        if (ntohs(local.sin_port) == port) {
            found["local"] = noDelay != 0;
        } else if (ntohs(peer.sin_port) == port) {
            found["peer"] = noDelay != 0;
        }
    }
    closedir(folder);
    return found;
}

// Neither side holds a small frame back until the other acknowledges the one before.
TEST_F(ConnectionManagerTest, BothEndsSendWithoutNagleDelay) {
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &plugin);
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    const std::map<std::string, int> noDelay = NoDelayByEnd(host.Port());
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(noDelay, (std::map<std::string, int>{{"local", 1}, {"peer", 1}}));
}

/// Waits in the loop for a time far beyond the test, as a socket nobody writes to would.
class WaitingWork : public LoopWork {
public:
    void Start(asio::io_context& loop) override {
        ++starts;
        mTimer = std::make_unique<asio::steady_timer>(loop, std::chrono::hours(1));
        mTimer->async_wait([](const asio::error_code&) {});
        started.set_value();
    }
    void Stop() override {
        ++stops;
        mTimer.reset();  // cancels the wait; no timer may outlive the manager's loop
    }

    int starts = 0;
    int stops = 0;
    std::promise<void> started;

private:
    std::unique_ptr<asio::steady_timer> mTimer;
};

// What a plugin hangs on the loop runs with it, once however often it is hung, and its waits
// stop with the connection instead of holding the loop.
TEST_F(ConnectionManagerTest, WorkOnTheLoopRunsUntilTheConnectionEnds) {
    WaitingWork work;  // outlives the manager, which stops it once more as it ends
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &plugin);
    // Hung before Run: the work starts with the loop.
    manager.RunOnLoop(work);
    manager.RunOnLoop(work);
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    EXPECT_EQ(work.started.get_future().wait_for(kWait), std::future_status::ready);

    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready) << "the work held the loop";
    EXPECT_EQ(work.starts, 1);
    EXPECT_GE(work.stops, 1);
}

/// Issues commands to the host from its key-down handler, the way a plugin does.
class CommandingPlugin : public RecordingPlugin {
public:
    void KeyDownForAction(const std::string& action, const std::string& context,
                          const json& payload, const std::string& deviceID) override {
        if (action == "all") {
            IssueEveryCommand(*mConnectionManager, context, deviceID);
        } else if (action == "invalid") {
            mConnectionManager->SetTitle("\xff", context, 0);
        }
        RecordingPlugin::KeyDownForAction(action, context, payload, deviceID);
    }

    static void IssueEveryCommand(ESDConnectionManager& manager, const std::string& context,
                                  const std::string& deviceID) {
        manager.SetTitle("T", context, 1);
        manager.SetImage("AAAA", context, 0);
        manager.ShowAlertForContext(context);
        manager.ShowOKForContext(context);
        manager.SetSettings({{"k", 1}}, context);
        manager.SetState(2, context);
        manager.SendToPropertyInspector("act", context, {{"p", true}});
        manager.SwitchToProfile("", "ignored");
        manager.SwitchToProfile(deviceID, "Main");
        manager.LogMessage("");
        manager.LogMessage("done");
        manager.SetFeedback({{"value", 3}}, context);
        manager.SetFeedbackLayout("$X1", context);
        manager.SetTriggerDescription({{"push", "Mute"}}, context);
        manager.GetSettings(context);
        manager.GetGlobalSettings();
        manager.SetGlobalSettings({{"g", "v"}});
        manager.OpenUrl("https://example.org/?q=1");
    }
};

TEST_F(ConnectionManagerTest, CommandsFromAHandlerReachTheHostAsTextFrames) {
    CommandingPlugin commanding;
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &commanding);
    // No connection yet: every command is dropped without an error.
    CommandingPlugin::IssueEveryCommand(manager, "early", "DEV0");
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");

    host.Send(R"({"action":"invalid","context":"c","event":"keyDown"})");
    host.Send(R"({"action":"all","context":"c","device":"DEV1","event":"keyDown"})");
    const std::string expected[] = {
        R"({"context":"c","event":"setTitle","payload":{"target":1,"title":"T"}})",
        R"({"context":"c","event":"setImage","payload":{"image":"data:image/png;base64,AAAA","target":0}})",
        R"({"context":"c","event":"showAlert"})",
        R"({"context":"c","event":"showOk"})",
        R"({"context":"c","event":"setSettings","payload":{"k":1}})",
        R"({"context":"c","event":"setState","payload":{"state":2}})",
        R"({"action":"act","context":"c","event":"sendToPropertyInspector","payload":{"p":true}})",
        R"({"context":"U","device":"DEV1","event":"switchToProfile","payload":{"profile":"Main"}})",
        R"({"event":"logMessage","payload":{"message":"done"}})",
        R"({"context":"c","event":"setFeedback","payload":{"value":3}})",
        R"({"context":"c","event":"setFeedbackLayout","payload":{"layout":"$X1"}})",
        R"({"context":"c","event":"setTriggerDescription","payload":{"push":"Mute"}})",
        R"({"context":"c","event":"getSettings"})",
        R"({"context":"U","event":"getGlobalSettings"})",
        R"({"context":"U","event":"setGlobalSettings","payload":{"g":"v"}})",
        R"({"event":"openUrl","payload":{"url":"https://example.org/?q=1"}})",
    };
    for (const std::string& text : expected) {
        EXPECT_EQ(host.NextMessage(kWait), text);
    }
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(host.NextMessage(milliseconds(0)), std::nullopt);
    // The invalid title raised out of its handler before it was recorded; the next key went on.
    EXPECT_EQ(commanding.calls, std::vector<std::string>{"KeyDown|all|c|null|DEV1"});
}

/// Has the host show an alert on every key pressed, as a plugin whose datagrams nobody hears.
class AlertingPlugin : public RecordingPlugin {
public:
    void KeyDownForAction(const std::string&, const std::string& context, const json&,
                          const std::string&) override {
        mConnectionManager->ShowAlertForContext(context);
    }
};

// A host that reads all it is sent must get the alert of a press that follows a flood of alerts
// on another key: the flood's frames wait for the loop to write them, not for the host.
TEST_F(ConnectionManagerTest, ThePressAfterAFloodOfAlertsOnOneKeyGetsItsAlert) {
    AlertingPlugin alerting;
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &alerting);
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");

    std::vector<std::string> presses(2000, R"({"context":"dial","event":"keyDown"})");
    presses.push_back(R"({"context":"last","event":"keyDown"})");
    host.SendTogether(presses);
    const std::string dialAlert = R"({"context":"dial","event":"showAlert"})";
    const std::string lastAlert = R"({"context":"last","event":"showAlert"})";
    int dialAlerts = 0;
    std::optional<std::string> message;
    while ((message = host.NextMessage(kWait)) && message == dialAlert) {
        ++dialAlerts;
    }
    EXPECT_EQ(message, lastAlert) << "after " << dialAlerts << " alerts on the dial";
    EXPECT_GE(dialAlerts, 1);
    RecordProperty("AlertsOnTheDial", std::to_string(dialAlerts));
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
}

/// Shows an alert on every key pressed, counting what each alert takes from the heap.
class HeapCountingAlertPlugin : public RecordingPlugin {
public:
    void KeyDownForAction(const std::string&, const std::string& context, const json&,
                          const std::string&) override {
        const std::size_t before = HeapTakes();
        mConnectionManager->ShowAlertForContext(context);
        const std::size_t taken = HeapTakes() - before;
        takes.push_back(taken);
    }

    std::vector<std::size_t> takes;  ///< read once the loop has ended
};

// Press after press, a key's alert takes from the heap only its text and its key: the key is
// handed on to the held commands, not copied, and the alert takes the place of the one before.
TEST_F(ConnectionManagerTest, AnAlertTakesFromTheHeapOnlyItsTextAndItsKey) {
    HeapCountingAlertPlugin alerting;
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &alerting);
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");

    // As long as a host's: beyond what a string holds without the heap.
    const std::string context = "0123456789ABCDEF0123456789ABCDEF";
    for (int press = 0; press < 3; ++press) {
        host.Send(R"({"context":")" + context + R"(","event":"keyDown"})");
        EXPECT_EQ(host.NextMessage(kWait),
                  R"({"context":")" + context + R"(","event":"showAlert"})");
    }
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    ASSERT_EQ(alerting.takes.size(), 3U);
    EXPECT_EQ(alerting.takes[1], 2U);
    EXPECT_EQ(alerting.takes[2], 2U);
}

/// Keeps the loop it is hung on, for a handler of the loop's own to be posted to.
class LoopKeeper : public LoopWork {
public:
    void Start(asio::io_context& loop) override { this->loop = &loop; }
    void Stop() override {}

    asio::io_context* loop = nullptr;
};

/// On a key's press, posts a handler of the loop's own (as a socket's completion) that shows
/// an alert on the key, and tells whether the alert was with the library when it returned.
class LoopHandlerPlugin : public RecordingPlugin {
public:
    explicit LoopHandlerPlugin(LoopKeeper& keeper) : mKeeper(keeper) {}

    void KeyDownForAction(const std::string&, const std::string& context, const json&,
                          const std::string&) override {
        asio::post(*mKeeper.loop, [this, context] {
            using Messages = ESDConnectionManager::ClientConfig::con_msg_manager_type;
            const auto before = Messages::LastOutgoing().lock();
            mConnectionManager->RunAsHandler(
                [this, &context] { mConnectionManager->ShowAlertForContext(context); });
            const auto after = Messages::LastOutgoing().lock();
            queuedInTurn.set_value(after != nullptr && after != before);
        });
    }

    std::promise<bool> queuedInTurn;

private:
    LoopKeeper& mKeeper;
};

// A handler of the loop's own queues its commands in its own turn, as a host message's does:
// an alert for a refused datagram costs no further turn of the loop.
TEST_F(ConnectionManagerTest, AHandlerOfTheLoopsOwnQueuesItsCommandsInItsTurn) {
    LoopKeeper keeper;
    LoopHandlerPlugin handling(keeper);
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &handling);
    manager.RunOnLoop(keeper);
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");

    host.Send(R"({"context":"k","event":"keyDown"})");
    auto queued = handling.queuedInTurn.get_future();
    ASSERT_EQ(queued.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(queued.get()) << "the alert waited for a turn of its own";
    EXPECT_EQ(host.NextMessage(kWait), R"({"context":"k","event":"showAlert"})");
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
}

/// Logs ten lines of 1,000 letters on every key pressed.
class LoggingPlugin : public RecordingPlugin {
public:
    void KeyDownForAction(const std::string&, const std::string&, const json&,
                          const std::string&) override {
        for (int i = 0; i < 10; ++i) {
            mConnectionManager->LogMessage(std::string(1000, 'x'));
        }
    }
};

// The host simulator's host keeps what the plugin sends within a bound: the rest is seen by the
// observer (the transcript), counted, and not kept.
TEST_F(ConnectionManagerTest, MessagesBeyondTheHostsBoundAreSeenNotKept) {
    const std::string registration = R"({"event":"registerPlugin","uuid":"U"})";
    const std::string line =
        R"({"event":"logMessage","payload":{"message":")" + std::string(1000, 'x') + R"("}})";
    // Room for the registration and three lines.
    const std::size_t bound =
        registration.size() + TextQueue::kTextCost + 3 * (line.size() + TextQueue::kTextCost);
    std::promise<void> allSeen;
    int seen = 0;
    HostServer bounded(
        [&](const std::string&) {
            if (++seen == 11) {
                allSeen.set_value();
            }
        },
        bound);
    LoggingPlugin logging;
    ESDConnectionManager manager(bounded.Port(), "U", "registerPlugin", "{}", &logging);
    auto running = Run(manager);
    ASSERT_EQ(bounded.NextMessage(kWait), registration);
    bounded.Send(R"({"context":"k","event":"keyDown"})");
    ASSERT_EQ(allSeen.get_future().wait_for(kWait), std::future_status::ready);
    // The observer sees the last line before it is queued or counted; the pong to a ping sent
    // now is handled on the server's thread after that line.
    bounded.SendPings(1, "after the lines");
    ASSERT_TRUE(bounded.WaitForPong("after the lines", kWait));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bounded.NextMessage(kWait), line) << i;
    }
    EXPECT_EQ(bounded.NextMessage(milliseconds(0)), std::nullopt);
    EXPECT_EQ(bounded.MessagesNotKept(), 7u);
    bounded.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
}

std::string TitleOf(const std::string& context, const std::string& title) {
    return R"({"context":")" + context + R"(","event":"setTitle","payload":{"target":0,"title":")" +
           title + R"("}})";
}

// The advisory commands of a message for a host that took what went before wait for the end of
// the read, but go as they were sent: a later message of the same read does not replace them.
// Its own wait behind them, as behind any frame the host has not taken yet, and replace each
// other there.
TEST_F(ConnectionManagerTest, AMessagesCommandsAreNotReplacedByThoseOfAMessageReadWithIt) {
    AlertingPlugin alerting;
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &alerting);
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");

    const std::string press = R"({"context":"k","event":"keyDown"})";
    host.SendTogether({press, press, press});
    const std::string shown = R"({"context":"k","event":"showAlert"})";
    EXPECT_EQ(host.NextMessage(kWait), shown);
    EXPECT_EQ(host.NextMessage(kWait), shown) << "the second and third, one in the other's place";
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(host.NextMessage(milliseconds(0)), std::nullopt);
}

// The plugin learns when commands can go out, and its timers run on the loop: tied to a key,
// they go with it.
TEST_F(ConnectionManagerTest, ThePluginHearsItIsRegisteredAndItsTimersRunOnTheLoop) {
    TickingPlugin ticking;
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &ticking);
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    EXPECT_EQ(host.NextMessage(kWait), TitleOf("plugin", "registered"));

    // Read together: the key that goes does so before its timer's first run.
    host.SendTogether({R"({"context":"gone","event":"keyDown"})",
                       R"({"context":"gone","event":"willDisappear"})",
                       R"({"context":"k","event":"keyDown"})"});
    for (const char* tick : {"tick 1", "tick 2", "tick 3"}) {
        EXPECT_EQ(host.NextMessage(kWait), TitleOf("k", tick));
    }
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(host.NextMessage(milliseconds(0)), std::nullopt);
    EXPECT_EQ(ticking.registrations, 1);
}

// A timer that would run for an hour ends with the connection instead of holding the loop.
TEST_F(ConnectionManagerTest, TimersEndWithTheConnection) {
    TickingPlugin ticking;
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &ticking);
    bool ran = false;
    manager.StartRepeatingTimer(
        std::chrono::hours(1), [&ran] { ran = true; }, "");
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready) << "the timer held the loop";
    EXPECT_FALSE(ran);
    EXPECT_EQ(manager.StartTimer(
                  milliseconds(0), [] {}, ""),
              0U);
}

/// How often `part` occurs in `text`.
int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// What a plugin gets wrong shows in its log, once: a handler's error, a command sent before
// the connection is open.
TEST_F(ConnectionManagerTest, HandlerErrorsAndEarlyCommandsAreLoggedOnce) {
    StdoutCapture standardError(STDERR_FILENO);
    TickingPlugin ticking;
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &ticking);
    manager.SetTitle("early", "k", 0);
    manager.SetSettings({}, "k");
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    EXPECT_EQ(host.NextMessage(kWait), TitleOf("plugin", "registered"));
    host.SendTogether({R"({"action":"throw","context":"x","event":"keyDown"})",
                       R"({"action":"throw","context":"y","event":"keyDown"})",
                       R"({"context":"k","event":"keyDown"})"});
    EXPECT_EQ(host.NextMessage(kWait), TitleOf("k", "tick 1")) << "the connection went on";
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    ASSERT_TRUE(Logger::Instance().Flush(kWait));
    const std::string log = standardError.Finish();
    EXPECT_EQ(Occurrences(log, "Handler of keyDown failed: no such x\n"), 1) << log;
    EXPECT_EQ(Occurrences(log, "Handler of keyDown failed"), 1) << log;
    EXPECT_EQ(Occurrences(log, "Command before the connection is open: dropped\n"), 1) << log;
}

/// Changes what its keys show again and again while the host does not read: a press of "big"
/// stores settings larger than the socket buffers hold, so that the host is left behind; a
/// press of "changes" then issues the commands of IssueChanges; a press of "primer" sets a
/// title.
class ChangingPlugin : public RecordingPlugin {
public:
    std::promise<void> bigSent;
    std::promise<void> changesIssued;

    void KeyDownForAction(const std::string& action, const std::string& context, const json&,
                          const std::string&) override {
        if (action == "big") {
            mConnectionManager->SetSettings({{"padding", std::string(std::size_t{16} << 20, 'p')}},
                                            context);
            bigSent.set_value();
        } else if (action == "changes") {
            IssueChanges(*mConnectionManager);
            changesIssued.set_value();
        } else if (action == "primer") {
            mConnectionManager->SetTitle("primed", context, 0);
        }
    }

    static void IssueChanges(ESDConnectionManager& manager) {
        manager.SetTitle("1", "k1", 0);
        manager.SetTitle("x", "k1", 1);  // another target: another key
        manager.ShowOKForContext("k1");
        manager.SetSettings({{"n", 1}}, "k1");
        manager.SetTitle("2", "k1", 0);
        manager.SetSettings({{"n", 2}}, "k1");
        manager.GetSettings("k1");
        manager.SetState(1, "k2");
        manager.SetState(0, "k2");
        manager.SetImage("A", "k1", 0);
        manager.SetImage("B", "k1", 0);
        manager.SetGlobalSettings({{"g", 1}});
        manager.SetGlobalSettings({{"g", 2}});
        manager.SetFeedback({{"a", 1}}, "d");
        manager.SetFeedback({{"b", 2}}, "d");  // other members: the display keeps "a"
        manager.SetFeedback({{"a", 3}}, "d");
        manager.SetFeedbackLayout("L1", "d");
        manager.SetFeedbackLayout("L2", "d");
        manager.SetTitle("3", "k1", 0);
        manager.OpenUrl("https://example.org/");
        manager.OpenUrl("https://example.org/");
        manager.LogMessage("one");
        manager.LogMessage("one");
        manager.ShowAlertForContext("k1");
        manager.ShowAlertForContext("k1");
    }
};

// A host that does not read gets, once it reads again, every command it would have read, in
// order, with what a later command of the same key set in the place of the earlier one.
TEST_F(ConnectionManagerTest, CommandsOfAKeyReplaceTheirWaitingOnesForAHostThatDoesNotRead) {
    ChangingPlugin changing;
    ESDConnectionManager manager(host.Port(), "U", "registerPlugin", "{}", &changing);
    auto running = Run(manager);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    host.PauseReading();
    // The read the host still had pending takes this title; then it reads nothing more.
    host.Send(R"({"action":"primer","context":"k0","event":"keyDown"})");
    ASSERT_EQ(host.NextMessage(kWait), TitleOf("k0", "primed"));
    host.Send(R"({"action":"big","context":"k1","event":"keyDown"})");
    ASSERT_EQ(changing.bigSent.get_future().wait_for(kWait), std::future_status::ready);
    host.Send(R"({"action":"changes","event":"keyDown"})");
    ASSERT_EQ(changing.changesIssued.get_future().wait_for(kWait), std::future_status::ready);
    host.ResumeReading();

    const std::optional<std::string> big = host.NextMessage(kWait);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->substr(0, 50), R"({"context":"k1","event":"setSettings","payload":{")");
    const std::string expected[] = {
        R"({"context":"k1","event":"setTitle","payload":{"target":0,"title":"3"}})",
        R"({"context":"k1","event":"setTitle","payload":{"target":1,"title":"x"}})",
        R"({"context":"k1","event":"showOk"})",
        R"({"context":"k1","event":"setSettings","payload":{"n":2}})",
        R"({"context":"k1","event":"getSettings"})",
        R"({"context":"k2","event":"setState","payload":{"state":0}})",
        R"({"context":"k1","event":"setImage","payload":{"image":"data:image/png;base64,B","target":0}})",
        R"({"context":"U","event":"setGlobalSettings","payload":{"g":2}})",
        R"({"context":"d","event":"setFeedback","payload":{"a":3}})",
        R"({"context":"d","event":"setFeedback","payload":{"b":2}})",
        R"({"context":"d","event":"setFeedbackLayout","payload":{"layout":"L2"}})",
        R"({"event":"openUrl","payload":{"url":"https://example.org/"}})",
        R"({"event":"openUrl","payload":{"url":"https://example.org/"}})",
        R"({"event":"logMessage","payload":{"message":"one"}})",
        R"({"event":"logMessage","payload":{"message":"one"}})",
        R"({"context":"k1","event":"showAlert"})",
    };
    for (const std::string& text : expected) {
        EXPECT_EQ(host.NextMessage(kWait), text);
    }
    host.Close(websocketpp::close::status::normal, "bye");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(host.NextMessage(milliseconds(0)), std::nullopt);
}

}  // namespace
