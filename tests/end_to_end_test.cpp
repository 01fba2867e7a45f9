#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "devkit/ChildProcess.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/HostEvents.h"
#include "devkit/HostServer.h"
#include "devkit/KeyDatagram.h"
#include "devkit/PluginLaunch.h"
#include "remote/RemoteConfig.h"
#include "support/ComingAndGoingCompanion.h"
#include "support/Loopback.h"
#include "support/PluginLauncher.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);
/// A host and a companion on loopback, with the real executable connected to them.
class EndToEnd : public ::testing::Test {
protected:
    DatagramReceiver companion{corvane::kCompanionPort, 64 << 20};
    HostServer host;
    HostEvents events{"DEV1"};

    std::unique_ptr<ChildProcess> Launch(const std::string& uuid = "PLUGIN-UUID",
                                         const ChildProcess::Options& options = {}) {
        return LaunchPlugin(PluginLaunch::Arguments(std::to_string(host.Port()), uuid), options);
    }

    /// A key event of `action` on the one key every test uses.
    std::string Key(const char* event, const std::string& action) {
        return events.KeyEvent(event, action, "ctx");
    }
};

TEST_F(EndToEnd, RegistersForwardsKeysIgnoresJunkAndExitsWhenClosed) {
    auto plugin = Launch();
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"PLUGIN-UUID"})");

    host.Send(Key("willAppear", "com.corvane.remote.play"));
    host.Send(Key("keyDown", "com.corvane.remote.play"));
    host.Send("not json at all");
    host.Send("binary frame", websocketpp::frame::opcode::binary);
    host.Send(R"([{"event":"keyDown","action":"array"}])");
    host.Send(R"({"event":7,"action":"numeric-event"})");
    host.Send(Key("keyUp", "com.corvane.remote.play"));
    host.Send(Key("keyDown", "caf\xc3\xa9 \"quoted\""));

    EXPECT_EQ(companion.Receive(kWait), KeyDatagram::Of("com.corvane.remote.play", "keyDown"));
    EXPECT_EQ(companion.Receive(kWait), KeyDatagram::Of("com.corvane.remote.play", "keyUp"));
    EXPECT_EQ(companion.Receive(kWait), KeyDatagram::Of("caf\xc3\xa9 \"quoted\"", "keyDown"));

    // A 4 MB frame is one more key event.
    json big = json::parse(Key("keyDown", "big"));
    big["payload"]["settings"]["blob"] = std::string(4 << 20, 'b');
    host.Send(big.dump());
    EXPECT_EQ(companion.Receive(kWait), KeyDatagram::Of("big", "keyDown"));

    ASSERT_TRUE(host.Close(websocketpp::close::status::normal, "host quits"));
    EXPECT_EQ(plugin->WaitForExit(kWait), 0);
    EXPECT_EQ(companion.Receive(milliseconds(100)), std::nullopt);
    EXPECT_EQ(host.NextMessage(milliseconds(0)), std::nullopt) << "only the registration";

    const std::string log = plugin->Stderr();
    EXPECT_NE(log.find("OnOpen\n"), std::string::npos) << log;
    EXPECT_NE(log.find("OnMessage: <private>\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("settings"), std::string::npos) << "message texts are private: " << log;
    EXPECT_NE(log.find("Close with reason: host quits\n"), std::string::npos) << log;
    EXPECT_EQ(plugin->Stdout(), "UDP Client created.\n");
}

TEST_F(EndToEnd, VolumeDialSpeaksInKeyDatagrams) {
    const std::string dial = "com.corvane.remote.volume";
    auto plugin = Launch();
    ASSERT_TRUE(host.NextMessage(kWait));
    host.Send(events.DialEvent("willAppear", dial, "dial"));
    host.Send(events.DialRotate(dial, "dial", 3));
    host.Send(events.DialRotate(dial, "dial", -2));
    host.Send(events.DialEvent("dialDown", dial, "dial"));
    host.Send(events.DialEvent("dialUp", dial, "dial"));
    host.Send(events.TouchTap(dial, "dial"));

    std::vector<std::string> expected;
    const auto press = [&expected](const std::string& action, int count) {
        for (int i = 0; i < count; ++i) {
            expected.push_back(KeyDatagram::Of(action, "keyDown"));
            expected.push_back(KeyDatagram::Of(action, "keyUp"));
        }
    };
    press("com.corvane.remote.volume-up", 3);
    press("com.corvane.remote.volume-down", 2);
    press("com.corvane.remote.mute", 1);
    press("com.corvane.remote.play", 1);
    for (const std::string& datagram : expected) {
        EXPECT_EQ(companion.Receive(kWait), datagram);
    }

    // A runaway turn is cut to 50 presses, and the log says so once.
    host.Send(events.DialRotate(dial, "dial", 70));
    expected.clear();
    press("com.corvane.remote.volume-up", 50);
    for (const std::string& datagram : expected) {
        EXPECT_EQ(companion.Receive(kWait), datagram);
    }
    ASSERT_TRUE(host.Close(websocketpp::close::status::normal, "done"));
    EXPECT_EQ(plugin->WaitForExit(kWait), 0);
    EXPECT_EQ(companion.Receive(milliseconds(100)), std::nullopt);
    EXPECT_EQ(host.NextMessage(milliseconds(0)), std::nullopt) << "only the registration";
    const std::string log = plugin->Stderr();
    const std::string capped = "Dial turned 70 ticks at once: 50 forwarded\n";
    const auto at = log.find(capped);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(capped, at + 1), std::string::npos) << log;
}

TEST_F(EndToEnd, PrivateTextsAreLoggedWhenAllowed) {
    ChildProcess::Options options;
    options.environment = {{"CORVANE_LOG_PRIVATE", "1"}};
    auto plugin = Launch("PLUGIN-UUID", options);
    ASSERT_TRUE(host.NextMessage(kWait));
    host.Send(Key("keyDown", "visible"));
    EXPECT_EQ(companion.Receive(kWait), KeyDatagram::Of("visible", "keyDown"));
    EXPECT_TRUE(plugin->WaitForStderr("OnMessage: " + Key("keyDown", "visible") + "\n", kWait))
        << plugin->Stderr();
    // A message text is written whole: a NUL does not end it, a C1 control is escaped.
    host.Send(std::string("junk\0tail\xc2\x85", 11));
    EXPECT_TRUE(plugin->WaitForStderr("OnMessage: junk\\x00tail\\xc2\\x85\n", kWait))
        << plugin->Stderr();
    host.Close(websocketpp::close::status::normal, "");
    EXPECT_EQ(plugin->WaitForExit(kWait), 0);
    EXPECT_NE(plugin->Stderr().find("Close with reason: \n"), std::string::npos);
}

TEST_F(EndToEnd, FloodOfKeyEventsLosesNothing) {
    auto plugin = Launch();
    ASSERT_TRUE(host.NextMessage(kWait));
    const int count = 20000;
    auto received = std::async(std::launch::async, [&] {
        int matched = 0;
        for (int i = 0; i < count; ++i) {
            const auto datagram = companion.Receive(kWait);
            if (!datagram) {
                break;
            }
            matched += *datagram == KeyDatagram::Of("key" + std::to_string(i % 10), "keyDown");
        }
        return matched;
    });
    for (int i = 0; i < count; ++i) {
        host.Send(Key("keyDown", "key" + std::to_string(i % 10)));
    }
    EXPECT_EQ(received.get(), count);
    host.Close(websocketpp::close::status::normal, "done");
    EXPECT_EQ(plugin->WaitForExit(kWait), 0);
}

TEST_F(EndToEnd, NonAsciiLettersOnTheCommandLineArriveIntact) {
    auto plugin = Launch("caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(host.NextMessage(kWait),
              "{\"event\":\"registerPlugin\",\"uuid\":\"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac\"}")
        << plugin->Stderr();
    ASSERT_TRUE(host.Close(websocketpp::close::status::normal, "done"));
    EXPECT_EQ(plugin->WaitForExit(kWait), 0);
}

TEST_F(EndToEnd, InvalidUtf8UuidClosesTheConnectionAndExitsZero) {
    if (LaunchedThroughAnotherProgram()) {
        // Windows passes the command line as UTF-16, which cannot carry this byte: it arrives
        // as a replacement character.
        GTEST_SKIP() << "a launched build receives its command line converted";
    }
    auto plugin = Launch("bad\xff uuid");
    EXPECT_TRUE(host.WaitForDisconnect(kWait));
    EXPECT_EQ(plugin->WaitForExit(kWait), 0);
    EXPECT_EQ(host.NextMessage(milliseconds(0)), std::nullopt);
    EXPECT_NE(plugin->Stderr().find("Registration could not be serialized"), std::string::npos)
        << plugin->Stderr();
}

/// What the host gets when the key of `action` (context "ctx-<action>") shows an alert.
std::string Alert(const std::string& action) {
    return R"({"context":"ctx-)" + action + R"(","event":"showAlert"})";
}

/// What the host gets when the plugin writes `line` to its log.
std::string HostLog(const std::string& line) {
    return R"({"event":"logMessage","payload":{"message":")" + line + R"("}})";
}

const std::string kGone = "Companion not listening on 127.0.0.1:32132";
const std::string kBack = "Companion listening again on 127.0.0.1:32132";

/// The real executable with nobody on the companion port; the test opens and closes it.
class CompanionOutageEndToEnd : public ::testing::Test {
protected:
    HostServer host;
    HostEvents events{"DEV1"};
    std::unique_ptr<DatagramReceiver> companion;
    std::unique_ptr<ChildProcess> plugin;

    void SetUp() override {
        plugin = LaunchPlugin(PluginLaunch::Arguments(std::to_string(host.Port()), "U"));
        ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})");
    }

    /// A key event of `action` on its own key, "ctx-<action>".
    std::string KeyEvent(const char* event, const std::string& action) {
        return events.KeyEvent(event, action, "ctx-" + action);
    }

    void Press(const std::string& action) {
        host.Send(KeyEvent("keyDown", action));
        host.Send(KeyEvent("keyUp", action));
    }

    /// Ends the run; afterwards every message the plugin sent has arrived.
    void HostQuits() {
        ASSERT_TRUE(host.Close(websocketpp::close::status::normal, "done"));
        ASSERT_EQ(plugin->WaitForExit(kWait), 0);
        EXPECT_EQ(host.NextMessage(milliseconds(0)), std::nullopt);
    }

    /// How often `line` is a whole line of the plugin's log.
    std::size_t LogLines(const std::string& line) const {
        const std::string log = "\n" + plugin->Stderr();
        std::size_t count = 0;
        for (auto at = log.find("\n" + line + "\n"); at != std::string::npos;
             at = log.find("\n" + line + "\n", at + 1)) {
            ++count;
        }
        return count;
    }

    /// How many of the plugin's log lines begin with `prefix`.
    std::size_t LogLinesStartingWith(const std::string& prefix) const {
        const std::string log = "\n" + plugin->Stderr();
        std::size_t count = 0;
        for (auto at = log.find("\n" + prefix); at != std::string::npos;
             at = log.find("\n" + prefix, at + 1)) {
            ++count;
        }
        return count;
    }

    /// Every message the host has had from the plugin, in order.
    std::vector<std::string> seen;

    /// Waits for `message` from the plugin, keeping the ones before it in `seen`.
    bool AwaitHost(const std::string& message) { return AwaitHostWithin(message, kWait); }

    /// The same, each message within `limit`.
    bool AwaitHostWithin(const std::string& message, milliseconds limit) {
        while (const auto next = host.NextMessage(limit)) {
            seen.push_back(*next);
            if (*next == message) {
                return true;
            }
        }
        return false;
    }

    /// Ends the run and keeps what the host still had in `seen`. A message still on its way
    /// when the host closes is dropped by the server: await the last one owed before.
    void HostQuitsKeepingMessages() {
        ASSERT_TRUE(host.Close(websocketpp::close::status::normal, "done"));
        ASSERT_EQ(plugin->WaitForExit(kWait), 0);
        while (const auto next = host.NextMessage(milliseconds(0))) {
            seen.push_back(*next);
        }
    }

    /// How many alerts each key got, by action.
    std::map<std::string, int> AlertsByAction() const {
        std::map<std::string, int> alerts;
        for (const std::string& message : seen) {
            const json parsed = json::parse(message);
            if (parsed.value("event", "") == "showAlert") {
                ++alerts[parsed.value("context", "").substr(std::string("ctx-").size())];
            }
        }
        return alerts;
    }
};

TEST_F(CompanionOutageEndToEnd, NobodyListeningShowsAnAlertPerPressAndLogsOnce) {
    // A press alone, with no release after it to find the refusal: the alert comes anyway.
    const auto sent = std::chrono::steady_clock::now();
    host.Send(KeyEvent("keyDown", "play"));
    EXPECT_EQ(host.NextMessage(kWait), HostLog(kGone));
    EXPECT_EQ(host.NextMessage(kWait), Alert("play"));
    RecordProperty("AlertMicroseconds",
                   std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - sent)
                                      .count()));
    host.Send(KeyEvent("keyUp", "play"));
    // Presses of three other keys, without waiting between them: alerts of one key that are
    // still waiting to be written merge, so each press here is of a key of its own.
    Press("next");
    Press("previous");
    Press("mute");
    EXPECT_EQ(host.NextMessage(kWait), Alert("next"));
    EXPECT_EQ(host.NextMessage(kWait), Alert("previous"));
    EXPECT_EQ(host.NextMessage(kWait), Alert("mute"));
    HostQuits();
    EXPECT_EQ(LogLines(kGone), 1u) << plugin->Stderr();
    EXPECT_EQ(LogLines(kBack), 0u) << plugin->Stderr();
}

TEST_F(CompanionOutageEndToEnd, AfterAWakeUpTheCompanionIsJudgedAfresh) {
    Press("play");
    EXPECT_EQ(host.NextMessage(kWait), HostLog(kGone));
    EXPECT_EQ(host.NextMessage(kWait), Alert("play"));
    // What was refused before the sleep says nothing about now: the outage is found anew.
    host.Send(HostEvents::SystemDidWakeUp());
    Press("play");
    EXPECT_EQ(host.NextMessage(kWait), HostLog(kGone));
    EXPECT_EQ(host.NextMessage(kWait), Alert("play"));
    HostQuits();
    EXPECT_EQ(LogLines(kGone), 2u) << plugin->Stderr();
}

TEST_F(CompanionOutageEndToEnd, DialEventShowsOneAlertOnTheDial) {
    // Each event sends several datagrams (a press per tick), yet shows one alert, on the dial.
    // A key's press after each event has an alert of its own, which marks the event's end (the
    // host drops what arrives once it has closed, so the end of the run cannot).
    const std::string dial = "com.corvane.remote.volume";
    const std::string alert = R"({"context":"ctx-dial","event":"showAlert"})";
    host.Send(events.DialRotate(dial, "ctx-dial", 3));
    Press("play");
    EXPECT_EQ(host.NextMessage(kWait), HostLog(kGone));
    EXPECT_EQ(host.NextMessage(kWait), alert);
    EXPECT_EQ(host.NextMessage(kWait), Alert("play"));
    for (const std::string& event :
         {events.DialRotate(dial, "ctx-dial", -4), events.DialEvent("dialDown", dial, "ctx-dial"),
          events.TouchTap(dial, "ctx-dial")}) {
        SCOPED_TRACE(event);
        host.Send(event);
        Press("play");
        EXPECT_EQ(host.NextMessage(kWait), alert);
        EXPECT_EQ(host.NextMessage(kWait), Alert("play"));
    }
    HostQuits();
    EXPECT_EQ(LogLines(kGone), 1u) << plugin->Stderr();
}

TEST_F(CompanionOutageEndToEnd, CompanionThatComesAndGoesIsFollowed) {
    // A press without its release: a release still on its way would reach the companion
    // opened below, before the press the test expects there.
    host.Send(KeyEvent("keyDown", "play"));
    EXPECT_EQ(host.NextMessage(kWait), HostLog(kGone));
    EXPECT_EQ(host.NextMessage(kWait), Alert("play"));

    // Started mid-run: the next press arrives, with no alert, and the logs say so once.
    companion = std::make_unique<DatagramReceiver>(corvane::kCompanionPort);
    Press("next");
    EXPECT_EQ(companion->Receive(kWait), KeyDatagram::Of("next", "keyDown"));
    EXPECT_EQ(companion->Receive(kWait), KeyDatagram::Of("next", "keyUp"));
    EXPECT_EQ(host.NextMessage(kWait), HostLog(kBack));
    Press("mute");
    EXPECT_EQ(companion->Receive(kWait), KeyDatagram::Of("mute", "keyDown"));
    EXPECT_EQ(companion->Receive(kWait), KeyDatagram::Of("mute", "keyUp"));

    // Stopped mid-run: the alert comes back with the next press.
    companion.reset();
    Press("play");
    EXPECT_EQ(host.NextMessage(kWait), HostLog(kGone));
    EXPECT_EQ(host.NextMessage(kWait), Alert("play"));

    HostQuits();
    EXPECT_EQ(LogLines(kGone), 2u) << plugin->Stderr();
    EXPECT_EQ(LogLines(kBack), 1u) << plugin->Stderr();
}

/// The port the datagram waiting on `receiver` came from; 0 when none comes within `limit`.
std::uint16_t SenderPort(const DatagramReceiver& receiver, milliseconds limit) {
    sockaddr_in from{};
    socklen_t size = sizeof(from);
    char byte = 0;
    if (!WaitReadable(receiver.Descriptor(), limit) ||
        recvfrom(receiver.Descriptor(), &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &size) <
            0) {
        return 0;
    }
    return ntohs(from.sin_port);
}

/// The Internet checksum of `bytes`.
std::uint16_t Checksum(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    while (sum > 0xFFFF) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

/// Sends, as a router with a filter would, an ICMP "communication administratively prohibited"
/// for a datagram from 127.0.0.1:`from` to 127.0.0.1:`to`: an error on that socket that is no
/// refusal. Needs a raw socket; the error number when it cannot be sent, else 0.
int SendProhibited(std::uint16_t from, std::uint16_t to) {
    const int raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (raw < 0) {
        return errno;
    }
    const Descriptor owned(raw);
    // ICMP type 3 code 13, then the datagram's IPv4 header and the first 8 bytes of its UDP one.
    std::array<std::uint8_t, 36> packet{3,
                                        13,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0x45,
                                        0,
                                        0,
                                        28,
                                        0,
                                        0,
                                        0,
                                        0,
                                        64,
                                        IPPROTO_UDP,
                                        0,
                                        0,
                                        127,
                                        0,
                                        0,
                                        1,
                                        127,
                                        0,
                                        0,
                                        1,
                                        static_cast<std::uint8_t>(from >> 8),
                                        static_cast<std::uint8_t>(from & 0xFF),
                                        static_cast<std::uint8_t>(to >> 8),
                                        static_cast<std::uint8_t>(to & 0xFF),
                                        0,
                                        9,
                                        0,
                                        0};
    const std::uint16_t header = Checksum(packet.data() + 8, 20);
    packet[18] = static_cast<std::uint8_t>(header >> 8);
    packet[19] = static_cast<std::uint8_t>(header & 0xFF);
    const std::uint16_t whole = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<std::uint8_t>(whole >> 8);
    packet[3] = static_cast<std::uint8_t>(whole & 0xFF);
    const sockaddr_in address = LoopbackPort::Address(0);
    return sendto(raw, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                  sizeof(address)) < 0
               ? errno
               : 0;
}

TEST_F(CompanionOutageEndToEnd, AnErrorThatIsNoRefusalBringsNoFalseListeningAgain) {
    // The plugin's socket, found from its first datagram.
    companion = std::make_unique<DatagramReceiver>(corvane::kCompanionPort);
    Press("play");
    const std::uint16_t port = SenderPort(*companion, kWait);
    ASSERT_NE(port, 0);
    // Once the release has come too, nothing is sent until the next press: the receive gets it.
    EXPECT_EQ(companion->Receive(kWait), KeyDatagram::Of("play", "keyUp"));
    if (const int error = SendProhibited(port, corvane::kCompanionPort); error != 0) {
        GTEST_SKIP() << "no raw socket for the ICMP message: " << std::strerror(error);
    }
    // The receive ends with that error first (under Wine it then never ends again).
    ASSERT_TRUE(plugin->WaitForStderr("Error on watched socket", kWait)) << plugin->Stderr();
    companion.reset();
    Press("next");
    EXPECT_TRUE(AwaitHost(Alert("next")));
    // Nobody listens: "listening again" would come 100 ms after the last datagram, if the
    // plugin took the silence of a receive that hears nothing for a delivery.
    EXPECT_FALSE(AwaitHostWithin(HostLog(kBack), milliseconds(1000)));
    companion = std::make_unique<DatagramReceiver>(corvane::kCompanionPort);
    Press("mute");
    EXPECT_EQ(companion->Receive(kWait), KeyDatagram::Of("mute", "keyDown"));
    EXPECT_EQ(companion->Receive(kWait), KeyDatagram::Of("mute", "keyUp"));
    EXPECT_TRUE(AwaitHost(HostLog(kBack)));
    HostQuits();
    EXPECT_EQ(LogLines(kBack), 1u) << plugin->Stderr();
}

/// One step of a run against a companion that comes and goes.
struct OutageStep {
    enum Kind { Come, Go, Send, Arrives, HostGets } kind;
    /// Send: the key events, written to the plugin together; Arrives: the one datagram.
    std::vector<std::pair<std::string, std::string>> events;  // event name, action
    std::string message;                                      // HostGets
};

OutageStep Come() {
    return {OutageStep::Come, {}, ""};
}
OutageStep Go() {
    return {OutageStep::Go, {}, ""};
}
OutageStep Send(std::vector<std::pair<std::string, std::string>> events) {
    return {OutageStep::Send, std::move(events), ""};
}
OutageStep Arrives(const std::string& event, const std::string& action) {
    return {OutageStep::Arrives, {{event, action}}, ""};
}
OutageStep HostGets(const std::string& message) {
    return {OutageStep::HostGets, {}, message};
}

/// A run against a companion that comes and goes, and what it must leave behind: the alerts
/// by action and how often the plugin logged each outage line.
struct OutageCase {
    const char* name;
    std::vector<OutageStep> steps;
    std::map<std::string, int> alerts;
    std::size_t gone, back, cannotSendLines;
    /// Why the case does not hold under Wine (docs/PLATFORMS.md), or nothing.
    const char* notUnderWine = nullptr;
};

void PrintTo(const OutageCase& run, std::ostream* out) {
    *out << run.name;
}

/// An action over 65,507 bytes: its datagram cannot be sent (EMSGSIZE).
const std::string kTooLong = "big" + std::string(70000, 'x');

const OutageCase kOutageCases[] = {
    {"RefusalsFoundByLaterSendsGoToTheirOwnKeys",
     {Come(), Send({{"keyDown", "k1"}}), Arrives("keyDown", "k1"), Go(),
      Send({{"keyUp", "k1"}, {"keyDown", "k2"}, {"keyUp", "k2"}}), HostGets(Alert("k1")),
      HostGets(Alert("k2"))},
     {{"k1", 1}, {"k2", 1}},
     1,
     0,
     0,
     "Wine's server hears the first refusal after the later sends: it goes to the newest"},
    {"OnlyTheReleaseRefusedAlertsThePress",
     {Come(), Send({{"keyDown", "a"}}), Arrives("keyDown", "a"), Go(), Send({{"keyUp", "a"}}),
      HostGets(Alert("a"))},
     {{"a", 1}},
     1,
     0,
     0},
    {"OnlyThePressRefusedOneAlertAndTheCompanionIsHeardBack",
     {Go(), Send({{"keyDown", "a"}}), HostGets(Alert("a")), Come(), Send({{"keyUp", "a"}}),
      Arrives("keyUp", "a"), Send({{"keyDown", "b"}, {"keyUp", "b"}}), Arrives("keyDown", "b"),
      Arrives("keyUp", "b"), HostGets(HostLog(kBack))},
     {{"a", 1}},
     1,
     1,
     0},
    {"DatagramTooLongAlertsEachPressAndLogsOncePerErrorUntilASendWorks",
     {Go(), Send({{"keyDown", "a"}}), HostGets(Alert("a")),
      Send({{"keyDown", kTooLong}, {"keyUp", kTooLong}}), HostGets(Alert(kTooLong)),
      Send({{"keyDown", kTooLong}, {"keyUp", kTooLong}}), HostGets(Alert(kTooLong)),
      Send({{"keyDown", "b"}, {"keyUp", "b"}}), HostGets(Alert("b")), Come(),
      Send({{"keyDown", "c"}, {"keyUp", "c"}}), Arrives("keyDown", "c"), Arrives("keyUp", "c"),
      HostGets(HostLog(kBack)), Send({{"keyDown", kTooLong}}), HostGets(Alert(kTooLong))},
     {{"a", 1}, {kTooLong, 3}, {"b", 1}},
     1,
     1,
     2},
};

class CompanionOutageCases : public CompanionOutageEndToEnd,
                             public ::testing::WithParamInterface<OutageCase> {};

TEST_P(CompanionOutageCases, EachRefusalAndFailedSendIsChargedToItsOwnKey) {
    const OutageCase& run = GetParam();
    if (run.notUnderWine != nullptr && LaunchedThroughAnotherProgram()) {
        GTEST_SKIP() << run.notUnderWine;
    }
    ComingAndGoingCompanion companion(corvane::kCompanionPort);
    for (const OutageStep& step : run.steps) {
        switch (step.kind) {
            case OutageStep::Come:
                companion.Come();
                break;
            case OutageStep::Go:
                companion.Go();
                break;
            case OutageStep::Send: {
                std::vector<std::string> frames;
                for (const auto& [event, action] : step.events) {
                    frames.push_back(KeyEvent(event.c_str(), action));
                }
                host.SendTogether(frames);
                break;
            }
            case OutageStep::Arrives:
                ASSERT_EQ(companion.Receive(kWait),
                          KeyDatagram::Of(step.events[0].second, step.events[0].first));
                break;
            case OutageStep::HostGets:
                ASSERT_TRUE(AwaitHost(step.message)) << step.message.substr(0, 100) << "\n"
                                                     << plugin->Stderr().substr(0, 4000);
                break;
        }
    }
    HostQuitsKeepingMessages();
    const std::string log = plugin->Stderr().substr(0, 4000);
    EXPECT_EQ(AlertsByAction(), run.alerts) << log;
    EXPECT_EQ(LogLines(kGone), run.gone) << log;
    EXPECT_EQ(LogLines(kBack), run.back) << log;
    EXPECT_EQ(LogLinesStartingWith("Cannot send to 127.0.0.1:32132: "), run.cannotSendLines) << log;
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, CompanionOutageCases, ::testing::ValuesIn(kOutageCases),
                         [](const ::testing::TestParamInfo<OutageCase>& info) {
                             return std::string(info.param.name);
                         });

// The companion comes and goes while presses arrive, at whatever moment the plugin sends
// them: a press gets an alert exactly when one of its datagrams did not arrive. Few enough
// presses that the system answers every refusal (Linux answers about 50 in a burst).
TEST_F(CompanionOutageEndToEnd, CompanionThatComesAndGoesBetweenDatagramsAlertsExactlyTheRefused) {
    if (LaunchedThroughAnotherProgram()) {
        // Wine's server hears the first refusal in its own time, and may give its alert to a
        // later key of the burst (docs/PLATFORMS.md).
        GTEST_SKIP() << "Wine's server hears the first refusal in its own time";
    }
    ComingAndGoingCompanion companion(corvane::kCompanionPort);
    constexpr int kPresses = 12;
    for (int press = 0; press < kPresses; ++press) {
        const std::string action = "p" + std::to_string(press);
        host.SendTogether({KeyEvent("keyDown", action), KeyEvent("keyUp", action)});
        if (press % 2 == 0) {
            companion.Come();
        } else {
            companion.Go();
        }
    }
    // A closing press that arrives: a send finds a refusal the last datagrams may have left
    // (where the system tells only the next send, as under Wine).
    companion.Come();
    host.SendTogether({KeyEvent("keyDown", "last"), KeyEvent("keyUp", "last")});
    std::map<std::string, int> arrived;
    for (;;) {
        const auto datagram = companion.Receive(kWait);
        ASSERT_TRUE(datagram) << "the closing press never arrived";
        const json parsed = json::parse(*datagram);
        ++arrived[parsed.at("actionName").get<std::string>()];
        if (*datagram == KeyDatagram::Of("last", "keyUp")) {
            break;
        }
    }
    // An alert reaches the host after the datagrams of later presses (it waits for the host to
    // take what went before), and the host drops what arrives once it closes. Alerts come in
    // the order they were decided: once a refused press's alert is in, so are all before it.
    companion.Go();
    host.SendTogether({KeyEvent("keyDown", "refused"), KeyEvent("keyUp", "refused")});
    ASSERT_TRUE(AwaitHost(Alert("refused"))) << plugin->Stderr().substr(0, 4000);
    HostQuitsKeepingMessages();

    std::map<std::string, int> expected{{"refused", 1}};
    for (int press = 0; press < kPresses; ++press) {
        const std::string action = "p" + std::to_string(press);
        if (arrived[action] < 2) {
            expected[action] = 1;
        }
    }
    EXPECT_EQ(AlertsByAction(), expected) << plugin->Stderr().substr(0, 4000);
    EXPECT_EQ(arrived["last"], 2);
}

// Runs without a host of its own: nothing must wait for a connection that never comes.
TEST(EndToEndWithoutHost, ConnectionProblemsEndWithStatusZero) {
    std::uint16_t closedPort = 0;
    {
        DatagramReceiver probe(0);  // a port number that was just free
        closedPort = probe.Port();
    }
    const struct {
        std::string port;
        std::string logLine;
    } cases[] = {
        {std::to_string(closedPort), "Failed with reason: "},
        {"70000", "Connect initialization error: invalid uri\n"},
        {"-5", "Connect initialization error: invalid uri\n"},
        {"99999999999999", "Connect initialization error: invalid uri\n"},
    };
    for (const auto& attempt : cases) {
        SCOPED_TRACE(attempt.port);
        auto plugin = LaunchPlugin(PluginLaunch::Arguments(attempt.port, "U"));
        EXPECT_EQ(plugin->WaitForExit(kWait), 0);
        EXPECT_NE(plugin->Stderr().find(attempt.logLine), std::string::npos) << plugin->Stderr();
    }
}

// A command line of another length than the host's comes from a person: after the log line, one
// line says who starts the program and how to try it.
TEST(EndToEndWithoutHost, RejectedCommandLineLogsOnlyItsFirstMessage) {
    const std::string byHand =
        "The key-deck host starts this program with -port, -pluginUUID, -registerEvent and "
        "-info; to try it, let the host simulator start it: "
        "build/default/tools/corvane-host-sim --help\n";
    const struct {
        std::vector<std::string> arguments;
        std::string log;
        std::string stderrText;
    } cases[] = {
        {{"-port", "1"}, "Invalid number of parameters 3 instead of 9\n", byHand},
        {{"--help"}, "Invalid number of parameters 2 instead of 9\n", byHand},
        {{}, "Invalid number of parameters 1 instead of 9\n", byHand},
        {{"-port", "", "-pluginUUID", "", "-registerEvent", "E", "-info", "{}"},
         "Invalid port number\n",
         ""},
        {{"-port", "1", "-pluginUUID", "U", "-registerEvent", "E", "-other", "{}"},
         "Invalid info\n",
         ""},
    };
    for (const auto& line : cases) {
        SCOPED_TRACE(line.log);
        auto plugin = LaunchPlugin(line.arguments);
        EXPECT_EQ(plugin->WaitForExit(kWait), 1);
        EXPECT_EQ(plugin->Stderr(), line.log + line.stderrText);
        EXPECT_EQ(plugin->Stdout(), "");
    }
}

}  // namespace
