#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/ESDConnectionManager.h"
#include "Common/ESDEventDispatcher.h"
#include "CorvaneRemotePlugin.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/HostEvents.h"
#include "devkit/HostServer.h"
#include "devkit/KeyDatagram.h"
#include "logging/Logger.h"
#include "remote/KeySender.h"
#include "remote/RemoteConfig.h"
#include "support/StdoutCapture.h"

namespace {

using std::chrono::milliseconds;

TEST(CorvaneRemotePlugin, DatagramTextByteForByte) {
    const struct {
        const char* name;
        std::string action;
        const char* type;
        std::string text;
    } cases[] = {
        {"key down", "com.corvane.remote.play", "keyDown",
         "{\n    \"actionName\": \"com.corvane.remote.play\",\n    \"actionType\": \"keyDown\"\n}"},
        {"key up", "com.corvane.remote.play", "keyUp",
         "{\n    \"actionName\": \"com.corvane.remote.play\",\n    \"actionType\": \"keyUp\"\n}"},
        {"escapes", "a\"b\\c\n\x01", "keyDown",
         "{\n    \"actionName\": \"a\\\"b\\\\c\\n\\u0001\",\n    \"actionType\": \"keyDown\"\n}"},
        {"raw UTF-8", "caf\xc3\xa9 \xe2\x96\xb6", "keyUp",
         "{\n    \"actionName\": \"caf\xc3\xa9 \xe2\x96\xb6\",\n    \"actionType\": \"keyUp\"\n}"},
        {"empty action", "", "keyDown",
         "{\n    \"actionName\": \"\",\n    \"actionType\": \"keyDown\"\n}"},
        {"printable edges and DEL", " ~\x7f", "keyUp",
         "{\n    \"actionName\": \" ~\x7f\",\n    \"actionType\": \"keyUp\"\n}"},
    };
    for (const auto& datagram : cases) {
        SCOPED_TRACE(datagram.name);
        EXPECT_EQ(CorvaneRemotePlugin::DatagramText(datagram.action, datagram.type), datagram.text);
        // The other tests expect datagrams built by the JSON library: it must agree.
        EXPECT_EQ(KeyDatagram::Of(datagram.action, datagram.type), datagram.text);
    }
}

TEST(CorvaneRemotePlugin, InvalidUtf8ActionRaisesTheTypeError) {
    EXPECT_THROW(CorvaneRemotePlugin::DatagramText("\xff", "keyDown"), json::type_error);
}

TEST(CorvaneRemotePlugin, KeyEventsBecomeOneDatagramEach) {
    DatagramReceiver companion(0);
    CorvaneRemotePlugin plugin(companion.Port(), "127.0.0.1");
    plugin.KeyDownForAction("play", "ctx1", json(), "dev");
    plugin.KeyUpForAction("play", "ctx2", json::object(), "dev");
    plugin.WillAppearForAction("play", "ctx1", json(), "dev");
    plugin.SendToPlugin("play", "ctx1", json(), "dev");
    plugin.KeyDownForAction("stop", "", json(), "");
    EXPECT_EQ(companion.Receive(milliseconds(5000)), KeyDatagram::Of("play", "keyDown"));
    EXPECT_EQ(companion.Receive(milliseconds(5000)), KeyDatagram::Of("play", "keyUp"));
    EXPECT_EQ(companion.Receive(milliseconds(5000)), KeyDatagram::Of("stop", "keyDown"));
    EXPECT_EQ(companion.Receive(milliseconds(100)), std::nullopt);
}

// The datagram's text is written into the memory of the one before, and an action found plain
// is not checked again: each event still gets its own datagram, whatever came before it.
TEST(CorvaneRemotePlugin, EachKeyEventsDatagramIsItsOwnWhateverCameBefore) {
    const std::string longAction(300, 'l');
    const std::string actions[] = {"play",     "play", "a\"b\\c\n",   "play", longAction,
                                   longAction, "next", "caf\xc3\xa9", "next", ""};
    DatagramReceiver companion(0);
    CorvaneRemotePlugin plugin(companion.Port(), "127.0.0.1");
    bool down = true;
    for (const std::string& action : actions) {
        SCOPED_TRACE(action);
        if (down) {
            plugin.KeyDownForAction(action, "ctx", json(), "dev");
        } else {
            plugin.KeyUpForAction(action, "ctx", json(), "dev");
        }
        EXPECT_EQ(companion.Receive(milliseconds(5000)),
                  KeyDatagram::Of(action, down ? "keyDown" : "keyUp"));
        down = !down;
    }
}

// Key events with nobody listening are lost without an error, and the plugin goes on: once a
// companion listens, it gets the next key event and nothing of the lost ones.
TEST(CorvaneRemotePlugin, NobodyListeningLosesThoseEventsOnly) {
    std::uint16_t port = 0;
    {
        DatagramReceiver closedAgain(0);
        port = closedAgain.Port();
    }
    CorvaneRemotePlugin plugin(port, "127.0.0.1");
    plugin.KeyDownForAction("lost", "c", json(), "d");
    plugin.KeyUpForAction("lost", "c", json(), "d");
    DatagramReceiver companion(port);
    plugin.KeyDownForAction("play", "c", json(), "d");
    EXPECT_EQ(companion.Receive(milliseconds(5000)), KeyDatagram::Of("play", "keyDown"));
    EXPECT_EQ(companion.Receive(milliseconds(100)), std::nullopt);
}

TEST(CorvaneRemotePlugin, TracksVisibleContexts) {
    DatagramReceiver companion(0);
    CorvaneRemotePlugin plugin(companion.Port(), "127.0.0.1");
    plugin.WillAppearForAction("a", "one", json(), "d");
    plugin.WillAppearForAction("a", "one", json(), "d");
    plugin.WillAppearForAction("b", "two", json(), "d");
    plugin.WillDisappearForAction("a", "never-seen", json(), "d");
    EXPECT_EQ(plugin.VisibleContexts(), (std::set<std::string>{"one", "two"}));
    plugin.WillDisappearForAction("a", "one", json(), "d");
    EXPECT_EQ(plugin.VisibleContexts(), (std::set<std::string>{"two"}));
}

using Datagrams = std::vector<std::string>;

constexpr const char* kVolume = "com.corvane.remote.volume";

/// `count` presses of `action`: its key-down and key-up datagrams each time.
Datagrams Presses(const std::string& action, int count) {
    Datagrams datagrams;
    for (int press = 0; press < count; ++press) {
        datagrams.push_back(KeyDatagram::Of(action, "keyDown"));
        datagrams.push_back(KeyDatagram::Of(action, "keyUp"));
    }
    return datagrams;
}

/// A dial event of the volume dial "dial" with `payload` (JSON text), as a host sends it.
std::string Dial(const std::string& event, const std::string& payload,
                 const std::string& action = kVolume) {
    return R"({"action":")" + action + R"(","context":"dial","device":"DEV1","event":")" + event +
           R"(","payload":)" + payload + "}";
}

struct DialCase {
    const char* name;
    std::string message;
    Datagrams datagrams;
};

const std::string kVolumeUp = "com.corvane.remote.volume-up";
const std::string kVolumeDown = "com.corvane.remote.volume-down";
const std::string kMute = "com.corvane.remote.mute";
const std::string kPlay = "com.corvane.remote.play";

const DialCase kDialCases[] = {
    {"turn clockwise", Dial("dialRotate", R"({"controller":"Encoder","ticks":3})"),
     Presses(kVolumeUp, 3)},
    {"turn counter-clockwise", Dial("dialRotate", R"({"pressed":false,"ticks":-2})"),
     Presses(kVolumeDown, 2)},
    {"turn while held down", Dial("dialRotate", R"({"pressed":true,"ticks":1})"),
     Presses(kVolumeUp, 1)},
    {"no ticks", Dial("dialRotate", R"({"ticks":0})"), {}},
    {"fifty ticks", Dial("dialRotate", R"({"ticks":50})"), Presses(kVolumeUp, 50)},
    {"capped clockwise", Dial("dialRotate", R"({"ticks":51})"), Presses(kVolumeUp, 50)},
    {"capped counter-clockwise", Dial("dialRotate", R"({"ticks":-1000})"),
     Presses(kVolumeDown, 50)},
    {"lowest 32-bit count", Dial("dialRotate", R"({"ticks":-2147483648})"),
     Presses(kVolumeDown, 50)},
    {"push", Dial("dialDown", R"({"controller":"Encoder"})"), {KeyDatagram::Of(kMute, "keyDown")}},
    {"release", Dial("dialUp", "{}"), {KeyDatagram::Of(kMute, "keyUp")}},
    {"older host's push",
     Dial("dialPress", R"({"pressed":true})"),
     {KeyDatagram::Of(kMute, "keyDown")}},
    {"older host's release",
     Dial("dialPress", R"({"pressed":false})"),
     {KeyDatagram::Of(kMute, "keyUp")}},
    {"tap", Dial("touchTap", R"({"hold":false,"tapPos":[40,60]})"), Presses(kPlay, 1)},
    {"long tap", Dial("touchTap", R"({"hold":true,"tapPos":[0,0]})"), Presses(kPlay, 1)},
    {"another action's turn", Dial("dialRotate", R"({"ticks":3})", "com.other.dial"), {}},
    {"another action's push", Dial("dialDown", "{}", kVolumeUp), {}},
    {"another action's tap", Dial("touchTap", "{}", "com.other.dial"), {}},
    {"ticks missing", Dial("dialRotate", R"({"pressed":false})"), {}},
    {"ticks a text", Dial("dialRotate", R"({"ticks":"3"})"), {}},
    {"ticks a fraction", Dial("dialRotate", R"({"ticks":1.5})"), {}},
    {"ticks a boolean", Dial("dialRotate", R"({"ticks":true})"), {}},
    {"ticks above 32 bits", Dial("dialRotate", R"({"ticks":2147483648})"), {}},
    {"ticks below 32 bits", Dial("dialRotate", R"({"ticks":-2147483649})"), {}},
    {"payload an array", Dial("dialRotate", "[3]"), {}},
    {"no payload",
     R"({"action":"com.corvane.remote.volume","context":"dial","event":"dialUp"})",
     {KeyDatagram::Of(kMute, "keyUp")}},
    {"older host's press without state", Dial("dialPress", "{}"), {}},
    {"unknown dial event", Dial("dialTwist", R"({"ticks":3})"), {}},
};

// Every dial event through the dispatcher into the plugin, and what arrives at the companion.
// A key-down after each case marks its end, so nothing of one case is taken for the next. The
// table turns faster than any hand (dial_rate_test has the rate): here it is lifted.
TEST(CorvaneRemotePlugin, DialEventsBecomeKeyDatagrams) {
    DatagramReceiver companion(0);
    CorvaneRemotePlugin plugin(companion.Port(), "127.0.0.1", std::numeric_limits<int>::max());
    const std::string marker = KeyDatagram::Of("end-of-case", "keyDown");
    for (const DialCase& dial : kDialCases) {
        SCOPED_TRACE(dial.name);
        ESDEventDispatcher::Dispatch(dial.message, plugin);
        plugin.KeyDownForAction("end-of-case", "marker", json(), "DEV1");
        Datagrams received;
        for (auto datagram = companion.Receive(milliseconds(5000)); datagram && *datagram != marker;
             datagram = companion.Receive(milliseconds(5000))) {
            received.push_back(*datagram);
        }
        EXPECT_EQ(received, dial.datagrams);
    }
}

// The simulator's dial events are the ones the plugin understands.
TEST(CorvaneRemotePlugin, SimulatedDialEventsBecomeKeyDatagrams) {
    DatagramReceiver companion(0);
    CorvaneRemotePlugin plugin(companion.Port(), "127.0.0.1");
    HostEvents events("DEV1");
    ESDEventDispatcher::Dispatch(events.DialEvent("willAppear", kVolume, "dial"), plugin);
    ESDEventDispatcher::Dispatch(events.DialRotate(kVolume, "dial", -1), plugin);
    ESDEventDispatcher::Dispatch(events.DialEvent("dialDown", kVolume, "dial"), plugin);
    ESDEventDispatcher::Dispatch(events.TouchTap(kVolume, "dial"), plugin);
    Datagrams expected = Presses(kVolumeDown, 1);
    expected.push_back(KeyDatagram::Of(kMute, "keyDown"));
    for (const std::string& datagram : Presses(kPlay, 1)) {
        expected.push_back(datagram);
    }
    for (const std::string& datagram : expected) {
        EXPECT_EQ(companion.Receive(milliseconds(5000)), datagram);
    }
    EXPECT_EQ(companion.Receive(milliseconds(100)), std::nullopt);
    EXPECT_EQ(plugin.VisibleContexts(), (std::set<std::string>{"dial"}));
}

TEST(CorvaneRemotePlugin, DefaultsToTheCompanionPort) {
    DatagramReceiver companion(corvane::kCompanionPort);
    CorvaneRemotePlugin plugin;
    plugin.KeyDownForAction("play", "c", json(), "d");
    EXPECT_EQ(companion.Receive(milliseconds(5000)), KeyDatagram::Of("play", "keyDown"));
}

/// Sends that fail as the system fails them only under load: `fault` gives the error of send
/// attempt `attempt` (counted from 0), or 0 to send it.
class FaultySender : public KeySender {
public:
    FaultySender(std::uint16_t port, std::function<int(int attempt)> fault)
        : KeySender(port, "127.0.0.1"), mFault(std::move(fault)) {}

protected:
    int SendDatagram(const std::string& datagram) override {
        const int error = mFault(mAttempts++);
        return error != 0 ? error : KeySender::SendDatagram(datagram);
    }

private:
    std::function<int(int)> mFault;
    int mAttempts = 0;
};

/// The plugin with a FaultySender.
class FaultySendPlugin : public CorvaneRemotePlugin {
public:
    FaultySendPlugin(std::uint16_t port, std::function<int(int attempt)> fault)
        : CorvaneRemotePlugin(std::make_unique<FaultySender>(port, std::move(fault))) {}

    /// True once the connection has ended, from the moment the plugin is told so.
    std::atomic<bool> connectionEnded{false};

    void KeyDownForAction(const std::string& action, const std::string& context,
                          const json& payload, const std::string& deviceID) override {
        CorvaneRemotePlugin::KeyDownForAction(action, context, payload, deviceID);
        CountKeyEvent();
    }

    void KeyUpForAction(const std::string& action, const std::string& context, const json& payload,
                        const std::string& deviceID) override {
        CorvaneRemotePlugin::KeyUpForAction(action, context, payload, deviceID);
        CountKeyEvent();
    }

    void ConnectionDidEnd() override {
        connectionEnded = true;
        CorvaneRemotePlugin::ConnectionDidEnd();
    }

    /// Waits until the plugin has handled `count` key events.
    bool WaitForKeyEvents(int count, milliseconds limit) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mHandled.wait_for(lock, limit, [this, count] { return mKeyEvents >= count; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mHandled;
    int mKeyEvents = 0;

    void CountKeyEvent() {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mKeyEvents;
        mHandled.notify_all();
    }
};

/// The plugin run by the real connection manager, against a host in this process: what it
/// sends the host back (alerts, log lines) is what the host's queue holds.
class SendingPluginTest : public ::testing::Test {
protected:
    static constexpr milliseconds kWait{10000};
    HostServer host;
    DatagramReceiver companion{0, 64 << 20};
    std::function<int(int)> fault;
    FaultySendPlugin plugin{companion.Port(), [this](int attempt) { return fault(attempt); }};
    ESDConnectionManager manager{host.Port(), "U", "registerPlugin", "{}", &plugin};
    std::future<void> running;

    void SetUp() override {
        running = std::async(std::launch::async, [this] { manager.Run(); });
        ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    }

    void TearDown() override {
        host.Close(websocketpp::close::status::normal, "");
        EXPECT_EQ(running.wait_for(kWait), std::future_status::ready);
    }

    void PressKeys(int first, int count) {
        HostEvents events("DEV1");
        for (int key = first; key < first + count; ++key) {
            ASSERT_TRUE(host.Send(events.KeyEvent("keyDown", Key(key), Context(key))));
        }
    }

    /// Presses (down and up) of keys `first` to `first + count - 1`, in one write; waits until
    /// the plugin has handled them.
    void PressAndReleaseTogether(int first, int count) {
        HostEvents events("DEV1");
        std::vector<std::string> frames;
        for (int key = first; key < first + count; ++key) {
            frames.push_back(events.KeyEvent("keyDown", Key(key), Context(key)));
            frames.push_back(events.KeyEvent("keyUp", Key(key), Context(key)));
        }
        host.SendTogether(frames);
        ASSERT_TRUE(plugin.WaitForKeyEvents(2 * count, kWait));
    }

    /// The key events of keys `first` to `first + count - 1`, in one write.
    void PressKeysTogether(int first, int count) {
        HostEvents events("DEV1");
        std::vector<std::string> frames;
        for (int key = first; key < first + count; ++key) {
            frames.push_back(events.KeyEvent("keyDown", Key(key), Context(key)));
        }
        host.SendTogether(frames);
    }

    /// How many of the keys from 0 on arrive, in order, until one is missing.
    int KeysArrivingInOrder(int count) {
        int arrived = 0;
        while (arrived < count &&
               companion.Receive(kWait) == KeyDatagram::Of(Key(arrived), "keyDown")) {
            ++arrived;
        }
        return arrived;
    }

    static std::string Key(int key) { return "key-" + std::to_string(key); }
    static std::string Context(int key) { return "ctx-" + std::to_string(key); }
};

// A send that would block goes out once the socket can take it, and the keys pressed meanwhile
// follow it in order: nothing is lost, nothing alerted. The keys come in bursts of 100, which
// the queue holds whole.
TEST_F(SendingPluginTest, SendThatWouldBlockGoesOutOnceTheSocketCanTakeIt) {
    const int kErrors[] = {EAGAIN, EWOULDBLOCK, ENOBUFS};
    fault = [&kErrors](int attempt) { return attempt % 2 == 0 ? kErrors[attempt / 2 % 3] : 0; };
    const int count = 1000;
    const int burst = 100;
    int arrived = 0;
    for (int first = 0; first < count && arrived == first; first += burst) {
        PressKeys(first, burst);
        while (arrived < first + burst &&
               companion.Receive(kWait) == KeyDatagram::Of(Key(arrived), "keyDown")) {
            ++arrived;
        }
    }
    EXPECT_EQ(arrived, count);
    EXPECT_EQ(host.NextMessage(milliseconds(200)), std::nullopt) << "no alert, no log line";
}

// A burst read at once gives the loop no turn to wait for the socket: each new datagram first
// sends the ones waiting, so a socket that takes every second send loses nothing.
TEST_F(SendingPluginTest, BurstBehindASendThatWouldBlockDrainsTheQueueItself) {
    fault = [](int attempt) { return attempt % 2 == 0 ? EAGAIN : 0; };
    const int count = 1000;
    PressKeysTogether(0, count);
    EXPECT_EQ(KeysArrivingInOrder(count), count);
    EXPECT_EQ(host.NextMessage(milliseconds(200)), std::nullopt) << "no alert, no log line";
}

// While the socket takes nothing, the keys wait up to the queue's bound; each key beyond it
// is dropped with its alert, and the episode's drops are counted in one log line.
TEST_F(SendingPluginTest, KeysBeyondTheQueueBoundAreDroppedAlertedAndCounted) {
    std::atomic<bool> blocked{true};
    fault = [&blocked](int) { return blocked ? EAGAIN : 0; };
    const int count = 1000;
    PressKeys(0, count);
    std::vector<int> alerted;
    while (alerted.empty() || alerted.back() != count - 1) {
        const auto message = host.NextMessage(kWait);
        ASSERT_TRUE(message) << alerted.size() << " alerts";
        const json command = json::parse(*message);
        ASSERT_EQ(command.value("event", ""), "showAlert") << *message;
        alerted.push_back(std::stoi(command.value("context", "ctx-x").substr(4)));
    }
    blocked = false;
    const int queued = count - static_cast<int>(alerted.size());
    // About 230 bytes a key (datagram, context and 128) in 128 KiB.
    EXPECT_GT(queued, 400);
    EXPECT_LT(queued, 700);
    for (std::size_t index = 0; index < alerted.size(); ++index) {
        ASSERT_EQ(alerted[index], queued + static_cast<int>(index)) << "alerts in order";
    }
    for (int key = 0; key < queued; ++key) {
        ASSERT_EQ(companion.Receive(kWait), KeyDatagram::Of(Key(key), "keyDown"));
    }
    EXPECT_EQ(companion.Receive(milliseconds(100)), std::nullopt);
    const auto line = host.NextMessage(kWait);
    ASSERT_TRUE(line);
    EXPECT_EQ(
        json::parse(*line)["payload"]["message"],
        "Companion socket full: " + std::to_string(alerted.size()) + " key datagrams dropped");
    EXPECT_EQ(host.NextMessage(milliseconds(100)), std::nullopt) << "one line per episode";
}

/// How a test ends the connection.
struct ConnectionEnd {
    const char* name;
    std::function<void(HostServer&)> end;
};

/// Names the way in a failure message.
void PrintTo(const ConnectionEnd& end, std::ostream* out) {
    *out << end.name;
}

/// The fixture, for each way the connection can end.
class SendingPluginEndTest : public SendingPluginTest,
                             public ::testing::WithParamInterface<ConnectionEnd> {};

// Datagrams still waiting when the connection ends go out before the plugin is done, whichever
// way it ends: here the socket takes nothing until then, and every second send after it.
TEST_P(SendingPluginEndTest, DatagramsWaitingWhenTheConnectionEndsGoOutBeforeTheEnd) {
    fault = [this](int attempt) {
        return !plugin.connectionEnded || attempt % 2 == 0 ? EAGAIN : 0;
    };
    StdoutCapture log(STDERR_FILENO);
    const int presses = 50;
    PressAndReleaseTogether(0, presses);
    GetParam().end(host);
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    for (int key = 0; key < presses; ++key) {
        ASSERT_EQ(companion.Receive(kWait), KeyDatagram::Of(Key(key), "keyDown"));
        ASSERT_EQ(companion.Receive(kWait), KeyDatagram::Of(Key(key), "keyUp"));
    }
    Logger::Instance().Flush(kWait);
    EXPECT_EQ(log.Finish().find("key datagrams dropped"), std::string::npos);
}

const ConnectionEnd kConnectionEnds[] = {
    {"HostCloses", [](HostServer& host) { host.Close(websocketpp::close::status::normal, ""); }},
    {"HostEndsTcp", [](HostServer& host) { host.Drop(false); }},
    {"Sigterm", [](HostServer&) { std::raise(SIGTERM); }},
};

INSTANTIATE_TEST_SUITE_P(Ends, SendingPluginEndTest, ::testing::ValuesIn(kConnectionEnds),
                         [](const ::testing::TestParamInfo<ConnectionEnd>& end) {
                             return std::string(end.param.name);
                         });

// What cannot go once the connection has ended is given up within a bound and counted in one
// line; the plugin then ends.
TEST_F(SendingPluginTest, DatagramsThatCannotGoAtTheEndAreCountedInOneLine) {
    fault = [](int) { return EAGAIN; };
    StdoutCapture log(STDERR_FILENO);
    PressAndReleaseTogether(0, 50);
    host.Close(websocketpp::close::status::normal, "");
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    ASSERT_TRUE(log.WaitFor("Companion socket full at exit: 100 key datagrams dropped\n", kWait))
        << log.Finish();
    EXPECT_EQ(companion.Receive(milliseconds(100)), std::nullopt);
    Logger::Instance().Flush(kWait);
    const std::string lines = log.Finish();
    EXPECT_EQ(lines.find("key datagrams dropped"), lines.rfind("key datagrams dropped")) << lines;
}

}  // namespace
