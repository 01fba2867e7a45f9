#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <websocketpp/base64/base64.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>
#include <websocketpp/sha1/sha1.hpp>

#include "devkit/ChildProcess.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/HostEvents.h"
#include "devkit/HostServer.h"
#include "devkit/KeyDatagram.h"
#include "devkit/PluginLaunch.h"
#include "devkit/ProcessStats.h"
#include "remote/RemoteConfig.h"
#include "support/Loopback.h"
#include "support/PluginLauncher.h"

// The real executable against hosts, companions and log readers that misbehave. Every case
// shows that the plugin does not crash, exits with the right status, and forwards every key
// event that reached it before the fault.

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
namespace close_status = websocketpp::close::status;

constexpr milliseconds kWait(10000);
constexpr milliseconds kBacklogWait(60000);
constexpr int kCompanionBuffer = 64 << 20;  // room for a whole flood of datagrams
constexpr const char* kRegistration = R"({"event":"registerPlugin","uuid":"PLUGIN-UUID"})";

std::string Key(int index) {
    return "key-" + std::to_string(index);
}

std::string DatagramOf(int index) {
    return KeyDatagram::Of(Key(index), "keyDown");
}

/// The key-down of `action` as the host sends it, on one key of one device.
std::string KeyDown(const std::string& action) {
    return HostEvents("DEV1").KeyEvent("keyDown", action, "ctx");
}

std::unique_ptr<DatagramReceiver> OpenCompanion() {
    return std::make_unique<DatagramReceiver>(corvane::kCompanionPort, kCompanionBuffer);
}

/// A pipe that the programs the test starts do not inherit.
void CloseOnExecPipe(int ends[2]) {
    if (pipe(ends) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
}

/// Resident memory of a process, in KiB, from /proc; -1 when it cannot be read.
long ResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    while (status >> field) {
        if (field == "VmRSS:") {
            long kilobytes = -1;
            status >> kilobytes;
            return kilobytes;
        }
    }
    return -1;
}

/// Receives the datagrams of keys first .. first + count - 1 in order, each within `wait`;
/// returns how many arrived as they should before the first one that did not.
int ReceiveKeys(DatagramReceiver& companion, int first, int count, milliseconds wait = kWait) {
    for (int index = first; index < first + count; ++index) {
        const auto datagram = companion.Receive(wait);
        if (datagram != DatagramOf(index)) {
            ADD_FAILURE() << "datagram of " << Key(index) << ": " << datagram.value_or("(none)");
            return index - first;
        }
    }
    return count;
}

/// A host on loopback, the companion on its real port, and the executable between them.
class PluginRig {
public:
    std::unique_ptr<DatagramReceiver> companion = OpenCompanion();
    HostServer host;
    std::unique_ptr<ChildProcess> plugin;

    /// Starts the plugin and waits for its registration.
    void Launch(const ChildProcess::Options& options = {}) {
        plugin = LaunchPlugin(PluginLaunch::Arguments(std::to_string(host.Port()), "PLUGIN-UUID"),
                              options);
        EXPECT_EQ(host.NextMessage(kWait), kRegistration) << plugin->Stderr();
    }

    void SendKeys(int first, int count) {
        for (int index = first; index < first + count; ++index) {
            ASSERT_TRUE(host.Send(KeyDown(Key(index))));
        }
    }

    void ExpectKeys(int first, int count, milliseconds wait = kWait) {
        EXPECT_EQ(ReceiveKeys(*companion, first, count, wait), count) << plugin->Stderr();
    }

    /// The plugin must have ended with status 0 and sent nothing more to the companion.
    void ExpectCleanExit() {
        EXPECT_EQ(plugin->WaitForExit(kWait), 0) << plugin->Stderr();
        EXPECT_EQ(companion->Receive(milliseconds(0)), std::nullopt);
    }

    /// The host closes normally, and the plugin must follow.
    void HostQuits() {
        host.Close(close_status::normal, "");
        ExpectCleanExit();
    }

    bool LogHas(const std::string& text) const {
        return plugin->Stderr().find(text) != std::string::npos;
    }

    /// The first log line that holds `text`, without its line end; "" when there is none.
    std::string LogLine(const std::string& text) const {
        const std::string log = plugin->Stderr();
        const std::size_t at = log.find(text);
        if (at == std::string::npos) {
            return "";
        }
        const std::size_t begin = log.rfind('\n', at) + 1;  // npos + 1 is the log's start
        return log.substr(begin, log.find('\n', at) - begin);
    }
};

TEST(FaultTest, HostEndsTheConnection) {
    const struct {
        const char* name;
        std::function<void(HostServer&)> fault;
        // A closing handshake queues behind the keys; a dropped socket takes the host's unsent
        // queue with it, so there the keys are received before the fault.
        bool keysQueueBeforeFault;
        const char* logLine;
    } cases[] = {
        {"close with a reason",
         [](HostServer& host) { host.Close(close_status::normal, "host quits"); }, true,
         "Close with reason: host quits\n"},
        {"close with a reason that tries to forge a log line",
         [](HostServer& host) {
             host.Close(close_status::normal, "bye\nFORGED: injected\x1b[31m");
         },
         true, "Close with reason: bye\\nFORGED: injected\\x1b[31m\n"},
        {"close with a reason holding a NUL",
         [](HostServer& host) { host.Close(close_status::normal, std::string("pre\0post", 8)); },
         true, "Close with reason: pre\\x00post\n"},
        {"close with a reason holding a C1 control",
         [](HostServer& host) { host.Close(close_status::normal, "next\xc2\x85line"); }, true,
         "Close with reason: next\\xc2\\x85line\n"},
        {"close without a reason", [](HostServer& host) { host.Close(close_status::normal, ""); },
         true, "Close with reason: \n"},
        {"close with an error code",
         [](HostServer& host) { host.Close(close_status::internal_endpoint_error, "oops"); }, true,
         "Close with reason: oops\n"},
        {"TCP end without closing handshake", [](HostServer& host) { host.Drop(false); }, false,
         "Close with reason: \n"},
        {"TCP reset", [](HostServer& host) { host.Drop(true); }, false, "Close with reason: \n"},
    };
    for (const auto& ending : cases) {
        SCOPED_TRACE(ending.name);
        PluginRig rig;
        rig.Launch();
        rig.SendKeys(0, 100);
        if (!ending.keysQueueBeforeFault) {
            rig.ExpectKeys(0, 100);
        }
        ending.fault(rig.host);
        if (ending.keysQueueBeforeFault) {
            rig.ExpectKeys(0, 100);
        }
        rig.ExpectCleanExit();
        EXPECT_TRUE(rig.LogHas(ending.logLine)) << rig.plugin->Stderr();
        EXPECT_FALSE(rig.LogHas("\nFORGED") || rig.LogHas("\x1b") || rig.LogHas("\xc2\x85"))
            << rig.plugin->Stderr();
    }
}

/// A host in a process of its own, so that it can be killed: once the plugin has registered
/// it streams key events "key-0", "key-1", ... and then waits to be killed.
class ForkedHost {
public:
    static constexpr int kEventCount = 100000;

    /// Forks: call it before the test has started any thread.
    ForkedHost() {
        int ends[2];
        CloseOnExecPipe(ends);
        mPid = fork();
        if (mPid == 0) {
            close(ends[0]);
            RunHost(ends[1]);
        }
        close(ends[1]);
        if (read(ends[0], &mPort, sizeof(mPort)) != sizeof(mPort)) {
            mPort = 0;
        }
        close(ends[0]);
    }

    ~ForkedHost() { Kill(); }

    std::uint16_t Port() const { return mPort; }

    void Kill() {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }

private:
    pid_t mPid = -1;
    std::uint16_t mPort = 0;

    [[noreturn]] static void RunHost(int portPipe) {
        HostServer host;
        const std::uint16_t port = host.Port();
        if (write(portPipe, &port, sizeof(port)) == sizeof(port) && host.NextMessage(kWait)) {
            for (int index = 0; index < kEventCount; ++index) {
                host.Send(KeyDown(Key(index)));
            }
            host.WaitForDisconnect(kWait);
        }
        _exit(0);
    }
};

TEST(FaultTest, HostKilledMidStream) {
    auto companion = OpenCompanion();
    ForkedHost host;
    ASSERT_NE(host.Port(), 0);
    auto launched = LaunchPlugin(PluginLaunch::Arguments(std::to_string(host.Port()), "U"));
    ChildProcess& plugin = *launched;
    const int beforeKill = 1000;
    ASSERT_EQ(ReceiveKeys(*companion, 0, beforeKill), beforeKill) << plugin.Stderr();
    host.Kill();
    // What the host had sent is still in the socket buffers, up to megabytes of it; the plugin
    // forwards all of it first, which takes a while on a slow machine or emulator.
    EXPECT_EQ(plugin.WaitForExit(kBacklogWait), 0) << plugin.Stderr();

    // Whatever reached the plugin before the kill arrived whole and in order.
    int received = beforeKill;
    while (auto datagram = companion->Receive(milliseconds(0))) {
        ASSERT_EQ(*datagram, DatagramOf(received));
        ++received;
    }
    // The kill must have cut the stream, or this test showed nothing about a host that dies.
    EXPECT_LT(received, ForkedHost::kEventCount);
    RecordProperty("DatagramsOfTheKilledHost", std::to_string(received));
    EXPECT_NE(plugin.Stderr().find("Close with reason: \n"), std::string::npos) << plugin.Stderr();
}

long long MillisecondsSince(steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

/// Sends `signal` to the plugin, which must exit with status 0 within a second; the time it
/// took is recorded as `property`. The wait itself is longer, so that a slow exit is reported
/// with its time rather than as no exit at all.
void ExpectQuickExitOn(int signal, ChildProcess& plugin, const std::string& property) {
    const auto signalled = steady_clock::now();
    plugin.Signal(signal);
    EXPECT_EQ(plugin.WaitForExit(kWait), 0) << plugin.Stderr();
    const long long elapsed = MillisecondsSince(signalled);
    EXPECT_LT(elapsed, 1000) << "milliseconds from the signal to the exit";
    ::testing::Test::RecordProperty(property, std::to_string(elapsed));
}

TEST(FaultTest, TerminationSignalClosesWithGoingAwayAndExitsZero) {
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}};
    for (const auto& signal : signals) {
        SCOPED_TRACE(signal.name);
        if (signal.number != SIGINT && LaunchedThroughAnotherProgram()) {
            continue;  // Windows has neither SIGTERM nor SIGHUP: Wine ends the process at once
        }
        PluginRig rig;
        rig.Launch();
        rig.SendKeys(0, 50);
        rig.ExpectKeys(0, 50);
        ExpectQuickExitOn(signal.number, *rig.plugin,
                          std::string("MillisecondsToExitAfter") + signal.name);
        EXPECT_TRUE(rig.host.WaitForDisconnect(kWait));
        EXPECT_EQ(rig.host.RemoteCloseCode(), close_status::going_away);
        rig.ExpectCleanExit();
        // The last line, written as the loop ended: the log was flushed at exit.
        EXPECT_TRUE(rig.LogHas("Close with reason: ")) << rig.plugin->Stderr();
    }
}

/// Starts the plugin with SIGTERM blocked from before its exec and sends it at once: the signal
/// waits for the plugin's first instruction, however long the system takes to load it.
std::unique_ptr<ChildProcess> LaunchWithSignalWaiting(const HostServer& host) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &term, &previous);  // the child inherits this thread's mask
    auto plugin = LaunchPlugin(PluginLaunch::Arguments(std::to_string(host.Port()), "PLUGIN-UUID"));
    plugin->Signal(SIGTERM);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return plugin;
}

// A SIGTERM ends the plugin with status 0 whenever it comes: before its event loop watches for
// it as well as after. The early moments are narrow, so each is tried a few times.
TEST(FaultTest, TerminationSignalAtAnyMomentExitsZero) {
    if (LaunchedThroughAnotherProgram()) {
        GTEST_SKIP() << "Windows has no SIGTERM; through Wine the signal reaches Wine first";
    }
    constexpr int kTries = 5;
    const struct {
        const char* name;
        std::function<std::unique_ptr<ChildProcess>(HostServer&)> launchAndSignal;
        bool connected;  // the plugin has registered: it must close as going away
    } moments[] = {
        {"at its first instruction", LaunchWithSignalWaiting, false},
        {"at its first line, before the connection exists",
         [](HostServer& host) {
             auto plugin =
                 LaunchPlugin(PluginLaunch::Arguments(std::to_string(host.Port()), "PLUGIN-UUID"));
             EXPECT_TRUE(plugin->WaitForStdout("UDP Client created.\n", kWait));
             plugin->Signal(SIGTERM);
             return plugin;
         },
         false},
        {"once registered",
         [](HostServer& host) {
             auto plugin =
                 LaunchPlugin(PluginLaunch::Arguments(std::to_string(host.Port()), "PLUGIN-UUID"));
             EXPECT_EQ(host.NextMessage(kWait), kRegistration) << plugin->Stderr();
             plugin->Signal(SIGTERM);
             return plugin;
         },
         true},
    };
    for (const auto& moment : moments) {
        for (int attempt = 1; attempt <= kTries; ++attempt) {
            SCOPED_TRACE(std::string(moment.name) + ", attempt " + std::to_string(attempt));
            HostServer host;
            auto plugin = moment.launchAndSignal(host);
            const std::optional<int> status = plugin->WaitForExit(kWait);
            EXPECT_EQ(status, 0) << plugin->Stderr();
            if (moment.connected) {
                EXPECT_TRUE(host.WaitForDisconnect(kWait));
                EXPECT_EQ(host.RemoteCloseCode(), close_status::going_away);
            }
            if (status != 0) {
                break;  // one failure tells it all; the next tries would only wait as long
            }
        }
    }
}

/// Starts the plugin against a host that accepts its connection and never says a word.
std::unique_ptr<ChildProcess> LaunchAgainstSilentHost(const Descriptor& host,
                                                      std::optional<Descriptor>& accepted) {
    auto plugin =
        LaunchPlugin(PluginLaunch::Arguments(std::to_string(LoopbackPort::Of(host.Get())), "U"));
    if (WaitReadable(host.Get(), kWait)) {
        accepted.emplace(accept(host.Get(), nullptr, nullptr));
    }
    EXPECT_TRUE(accepted) << "the plugin did not connect";
    return plugin;
}

TEST(FaultTest, HostThatNeverAnswersTheHandshake) {
    const Descriptor host = Listener();
    std::optional<Descriptor> accepted;
    const auto started = steady_clock::now();
    auto plugin = LaunchAgainstSilentHost(host, accepted);
    // The library gives up after its open-handshake time-out of 5 s.
    EXPECT_EQ(plugin->WaitForExit(milliseconds(15000)), 0) << plugin->Stderr();
    const long long elapsed = MillisecondsSince(started);
    EXPECT_GT(elapsed, 4000);
    RecordProperty("MillisecondsToGiveUp", std::to_string(elapsed));
    EXPECT_NE(plugin->Stderr().find("Failed with reason: "), std::string::npos) << plugin->Stderr();
}

/// Answers the plugin's opening handshake on `accepted` by hand; false when it never came.
bool AnswerHandshake(const Descriptor& accepted) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (!WaitReadable(accepted.Get(), kWait)) {
            return false;
        }
        const ssize_t count = recv(accepted.Get(), buffer, sizeof(buffer), 0);
        if (count <= 0) {
            return false;
        }
        request.append(buffer, static_cast<std::size_t>(count));
    }
    const std::string field = "Sec-WebSocket-Key: ";
    const std::size_t at = request.find(field);
    if (at == std::string::npos) {
        return false;
    }
    const std::size_t begin = at + field.size();
    const std::string key = request.substr(begin, request.find("\r\n", begin) - begin) +
                            "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[20];
    websocketpp::sha1::calc(key.data(), key.size(), digest);
    const std::string response =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        websocketpp::base64_encode(digest, sizeof(digest)) + "\r\n\r\n";
    return send(accepted.Get(), response.data(), response.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(response.size());
}

TEST(FaultTest, HostThatClosesButKeepsTheConnectionOpen) {
    const Descriptor host = Listener();
    std::optional<Descriptor> accepted;
    auto plugin = LaunchAgainstSilentHost(host, accepted);
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(AnswerHandshake(*accepted));
    // A close frame with 1000 and "bye"; then the host neither reads nor ends TCP.
    const std::string close(
        "\x88\x05\x03\xe8"
        "bye");
    const auto closed = steady_clock::now();
    ASSERT_EQ(send(accepted->Get(), close.data(), close.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(close.size()));
    // The library waits its close-handshake time-out of 5 s for the host to end TCP.
    EXPECT_EQ(plugin->WaitForExit(milliseconds(15000)), 0) << plugin->Stderr();
    RecordProperty("MillisecondsToExitAfterClose", std::to_string(MillisecondsSince(closed)));
    EXPECT_NE(plugin->Stderr().find("Close with reason: bye\n"), std::string::npos)
        << plugin->Stderr();
}

TEST(FaultTest, SignalDuringAHangingHandshakeEndsAtOnce) {
    const Descriptor host = Listener();
    std::optional<Descriptor> accepted;
    auto plugin = LaunchAgainstSilentHost(host, accepted);
    // Windows has no SIGTERM; its Ctrl+C (SIGINT through Wine) is the request to end there.
    if (LaunchedThroughAnotherProgram()) {
        ExpectQuickExitOn(SIGINT, *plugin, "MillisecondsToExitAfterINTWhileConnecting");
    } else {
        ExpectQuickExitOn(SIGTERM, *plugin, "MillisecondsToExitAfterTERMWhileConnecting");
    }
}

/// A key event padded with settings to exactly `size` bytes.
std::string KeyEventOfSize(const std::string& action, std::size_t size) {
    json event = json::parse(KeyDown(action));
    event["payload"]["settings"]["padding"] = "";
    const std::size_t bare = event.dump().size();
    event["payload"]["settings"]["padding"] = std::string(size - bare, 'p');
    return event.dump();
}

TEST(FaultTest, FrameAtTheLibrarySizeLimitIsOneMoreEvent) {
    const std::size_t limit = websocketpp::config::asio_client::max_message_size;
    PluginRig rig;
    rig.Launch();
    const std::string frame = KeyEventOfSize(Key(0), limit);
    ASSERT_EQ(frame.size(), limit);
    ASSERT_TRUE(rig.host.Send(frame));
    rig.SendKeys(1, 10);
    rig.ExpectKeys(0, 11);
    rig.HostQuits();
}

TEST(FaultTest, FrameAboveTheLibrarySizeLimitEndsTheConnection) {
    const std::size_t limit = websocketpp::config::asio_client::max_message_size;
    PluginRig rig;
    rig.Launch();
    rig.SendKeys(0, 10);
    ASSERT_TRUE(rig.host.Send(KeyEventOfSize("too-big", limit + 1)));
    rig.ExpectKeys(0, 10);
    EXPECT_TRUE(rig.host.WaitForDisconnect(kWait));
    // The library sends "message too big" and drops the connection at once; the host, still
    // writing the frame, may get the reset before it has read the close frame.
    const auto code = rig.host.RemoteCloseCode();
    EXPECT_TRUE(code == close_status::message_too_big || code == close_status::abnormal_close)
        << code;
    rig.ExpectCleanExit();
}

TEST(FaultTest, TextFrameThatIsNotUtf8EndsTheConnection) {
    PluginRig rig;
    rig.Launch();
    rig.SendKeys(0, 10);
    rig.ExpectKeys(0, 10);  // the unchecked frame bypasses the host's send queue: let it drain
    rig.host.SendUnchecked(R"({"action":"bad )"
                           "\xff\xfe"
                           R"(","event":"keyDown"})",
                           websocketpp::frame::opcode::text);
    EXPECT_TRUE(rig.host.WaitForDisconnect(kWait));
    EXPECT_EQ(rig.host.RemoteCloseCode(), close_status::invalid_payload);
    rig.ExpectCleanExit();
}

TEST(FaultTest, DeeplyNestedJsonIsDroppedAndTheNextEventHandled) {
    const std::size_t levels = 1000000;
    const std::string nested = std::string(levels, '[') + std::string(levels, ']');
    PluginRig rig;
    rig.Launch();
    rig.SendKeys(0, 5);
    rig.host.Send(nested);
    rig.host.Send(R"({"action":"deep","event":"keyDown","payload":{"settings":)" + nested + "}}");
    rig.host.Send(R"({"action":"deep","event":"keyDown","payload":)" + nested + "}");
    rig.SendKeys(5, 5);
    rig.ExpectKeys(0, 10);
    rig.HostQuits();
}

/// Has the plugin handle everything sent before: the datagram of the key `marker` pressed after
/// it arrives, as messages are handled one after the other. A companion that was not listening
/// listens for that datagram only; key datagrams still on their way are passed over.
void AwaitHandled(PluginRig& rig, const std::string& marker) {
    const bool listening = rig.companion != nullptr;
    if (!listening) {
        rig.companion = OpenCompanion();
    }
    ASSERT_TRUE(rig.host.Send(KeyDown(marker)));
    const std::string expected = KeyDatagram::Of(marker, "keyDown");
    std::optional<std::string> datagram;
    do {
        datagram = rig.companion->Receive(kBacklogWait);
    } while (datagram && datagram != expected);
    EXPECT_EQ(datagram, expected);
    if (!listening) {
        rig.companion.reset();
    }
}

/// A host that stops reading while `flood` sends rounds of messages that each make the plugin
/// answer it: the plugin's memory must stay flat once its backlog is full, and it must say
/// what it dropped once the host reads again, in one line. `mustDrop`: the answers surely
/// exceed the socket buffers, so that the plugin has to drop some.
void ExpectFlatWhileHostStopsReading(const char* name, bool companionListens, int round,
                                     bool mustDrop,
                                     const std::function<void(PluginRig&, int count)>& flood) {
    SCOPED_TRACE(name);
    PluginRig rig;
    if (!companionListens) {
        rig.companion.reset();
    }
    rig.Launch();
    rig.host.PauseReading();
    // The first round fills the socket buffers and whatever backlog the plugin keeps; the
    // second must find it full.
    flood(rig, round);
    AwaitHandled(rig, "first-round");
    const long fullKilobytes = ResidentKilobytes(rig.plugin->Pid());
    flood(rig, round);
    AwaitHandled(rig, "second-round");
    const long laterKilobytes = ResidentKilobytes(rig.plugin->Pid());
    ASSERT_GT(fullKilobytes, 0);
    ::testing::Test::RecordProperty(
        std::string(companionListens ? "Pings" : "Alerts") + "Kilobytes",
        std::to_string(fullKilobytes) + " " + std::to_string(laterKilobytes));
#if !defined(__SANITIZE_ADDRESS__)
    // Freed memory waits in AddressSanitizer's quarantine.
    EXPECT_LE(laterKilobytes - fullKilobytes, 2048)
        << fullKilobytes << " KiB after the first round of " << round << ", " << laterKilobytes
        << " KiB after the second";
#endif
    // Once the host reads again, the plugin says what it dropped, at its next answer.
    rig.host.ResumeReading();
    const std::string dropped = "Host not reading: ";
    bool told = false;
    for (int attempt = 0; attempt < 100 && mustDrop && !told; ++attempt) {
        flood(rig, 1);
        told = rig.plugin->WaitForStderr(dropped, milliseconds(100));
    }
    EXPECT_EQ(told, mustDrop) << rig.plugin->Stderr().substr(0, 2000);
    const std::string log = rig.plugin->Stderr();
    const std::size_t at = log.find(dropped);
    EXPECT_EQ(log.find(dropped, at == std::string::npos ? at : at + 1), std::string::npos)
        << "one line per episode";
    if (at != std::string::npos) {
        const long count = std::stol(log.substr(at + dropped.size()));
        EXPECT_GT(count, 0) << log.substr(at, 80);
        EXPECT_EQ(log.substr(at, 80).find(dropped + std::to_string(count) + " messages dropped\n"),
                  0)
            << log.substr(at, 80);
    }
    // Key datagrams of the last presses may still arrive: no companion check at exit.
    rig.host.Close(close_status::normal, "");
    EXPECT_EQ(rig.plugin->WaitForExit(kWait), 0) << rig.plugin->Stderr().substr(0, 2000);
}

TEST(FaultTest, HostThatStopsReadingLeavesMemoryFlatUnderAlerts) {
    // A refusal is not reported for every datagram of a flood (the system limits its replies),
    // while a datagram too long to send fails at once: every press gets its alert. The long
    // key makes each alert large, so a few hundred fill any socket buffer. Each press is on a
    // key of its own: the alerts of one key merge while one of them still waits.
    const std::string key = "big" + std::string(70000, 'x');
    ExpectFlatWhileHostStopsReading(
        "key presses that cannot be sent, each answered with an alert", false, 200, true,
        [&key, pressed = 0](PluginRig& rig, int count) mutable {
            HostEvents events("DEV1");
            for (const int end = pressed + count; pressed < end; ++pressed) {
                const std::string context = "ctx-" + std::to_string(pressed) + key;
                ASSERT_TRUE(rig.host.Send(events.KeyEvent("keyDown", key, context)));
                ASSERT_TRUE(rig.host.Send(events.KeyEvent("keyUp", key, context)));
            }
        });
}

TEST(FaultTest, HostThatStopsReadingLeavesMemoryFlatUnderPings) {
    // Pings read together get one pong: each ping comes in a write of its own, as from a host
    // that pings over time, so that many are answered. The system's buffers may hold all of
    // those pongs (here some 150,000 of 131 bytes did), so a drop is not required.
    const std::string payload(125, 'p');
    ExpectFlatWhileHostStopsReading("pings, each answered with a pong", true, 100000, false,
                                    [&payload](PluginRig& rig, int count) {
                                        rig.host.SendPings(static_cast<std::size_t>(count),
                                                           payload);
                                    });
}

// Pings read at once are answered by one pong for the last of them (a peer may skip only the
// earlier ones): a burst of pings from a host that reads everything drops nothing.
TEST(FaultTest, BurstOfPingsGetsTheLastOneAnswered) {
    for (const int count : {64, 1000}) {
        SCOPED_TRACE(std::to_string(count) + " pings in one write");
        PluginRig rig;
        rig.Launch();
        std::vector<std::string> pings;
        for (int ping = 1; ping <= count; ++ping) {
            pings.push_back("ping-" + std::to_string(ping));
        }
        rig.host.SendTogether(pings, websocketpp::frame::opcode::ping);
        EXPECT_TRUE(rig.host.WaitForPong(pings.back(), kWait))
            << rig.host.Pongs() << " pongs; " << rig.plugin->Stderr().substr(0, 2000);
        RecordProperty("Pongs" + std::to_string(count), std::to_string(rig.host.Pongs()));
        rig.HostQuits();
        EXPECT_EQ(rig.LogLine("Host not reading"), "");
    }
}

// A host that reads at once sends 2,000 one-tick turns of the volume dial in one write while
// nobody listens, then a press that cannot be sent: the turns' alerts wait for the loop to
// write them, not for the host, so nothing is dropped and the last press shows its alert.
TEST(FaultTest, ThePressAfterAFloodOfDialTurnsGetsItsAlert) {
    PluginRig rig;
    rig.companion.reset();
    rig.Launch();
    HostEvents events("DEV1");
    constexpr int kTurns = 2000;
    std::vector<std::string> frames;
    frames.reserve(kTurns + 2);
    for (int turn = 0; turn < kTurns; ++turn) {
        frames.push_back(events.DialRotate("com.corvane.remote.volume", "dial", 1));
    }
    // Too long for a datagram: its send fails every time, where a refusal may go unreported.
    const std::string tooLong = "last" + std::string(70000, 'x');
    frames.push_back(events.KeyEvent("keyDown", tooLong, "last"));
    frames.push_back(events.KeyEvent("keyUp", tooLong, "last"));
    rig.host.SendTogether(frames);

    const std::string lastAlert = R"({"context":"last","event":"showAlert"})";
    int dialAlerts = 0;
    std::optional<std::string> message;
    while ((message = rig.host.NextMessage(kWait)) && message != lastAlert) {
        dialAlerts += message == R"({"context":"dial","event":"showAlert"})" ? 1 : 0;
    }
    EXPECT_EQ(message, lastAlert) << rig.plugin->Stderr().substr(0, 2000);
    RecordProperty("AlertsOnTheDial", std::to_string(dialAlerts));
    rig.host.Close(close_status::normal, "");
    EXPECT_EQ(rig.plugin->WaitForExit(kWait), 0);
    EXPECT_EQ(rig.LogLine("Host not reading"), "");
}

TEST(FaultTest, LargeMessageForTheGeneralParserDoesNotHoldUpTheNextKey) {
    // 320,000 empty objects and one letter outside ASCII, which the quick reader leaves to the
    // general parser.
    std::string objects = "[{}";
    for (int object = 1; object < 320000; ++object) {
        objects += ",{}";
    }
    objects += "]";
    const std::string message = HostEvents("DEV1").SendToPlugin(
        "big", "ctx", R"({"name":"\u00e9t\u00e9","items":)" + objects + "}");
    PluginRig rig;
    rig.Launch();
    ASSERT_TRUE(rig.host.Send(message));
    rig.SendKeys(0, 1);
    // A quadratic parse takes some 20 s here; the key must come long before.
    EXPECT_EQ(rig.companion->Receive(milliseconds(5000)), DatagramOf(0)) << rig.plugin->Stderr();
    rig.HostQuits();
}

TEST(FaultTest, KeyEventIsForwardedWhateverItsUnreadMembersHold) {
    const std::string deep = std::string(400, '[') + std::string(400, ']');
    const struct {
        const char* name;
        const char* action;  // as JSON text
        std::string payload;
        const char* actionName;
    } cases[] = {
        {"number out of range", R"("odd-1")", R"({"settings":1e400})", "odd-1"},
        {"400-digit integer", R"("odd-2")", R"({"settings":)" + std::string(400, '9') + "}",
         "odd-2"},
        {"lone surrogate", R"("odd-3")", R"({"settings":"\ud800"})", "odd-3"},
        {"lone surrogate in a member name", R"("odd-4")", R"({"\udc00":true})", "odd-4"},
        {"escaped action beside a number out of range", R"("\u00e9-5")",
         R"({"settings":[-1.5e-400,1e400]})", "\xc3\xa9-5"},
        {"deep payload within the nesting limit", R"("odd-6")", R"({"settings":)" + deep + "}",
         "odd-6"},
        {"number out of range beside the payload", R"("odd-7")", R"({},"extra":-1e999)", "odd-7"},
    };
    PluginRig rig;
    rig.Launch();
    int index = 0;
    for (const auto& odd : cases) {
        SCOPED_TRACE(odd.name);
        ASSERT_TRUE(rig.host.Send(std::string(R"({"action":)") + odd.action +
                                  R"(,"context":"ctx","device":"DEV1","event":"keyDown",)" +
                                  R"("payload":)" + odd.payload + "}"));
        rig.SendKeys(index, 1);
        EXPECT_EQ(rig.companion->Receive(kWait), KeyDatagram::Of(odd.actionName, "keyDown"));
        rig.ExpectKeys(index, 1);
        ++index;
    }
    rig.HostQuits();
}

TEST(FaultTest, HugeKeyEventIsForwardedAndItsMemoryGoesBack) {
    const std::size_t objects = 10000000;
    std::string message = R"({"action":"huge","context":"ctx","device":"DEV1","event":"keyDown",)"
                          R"("payload":{"settings":[{})";
    message.reserve(message.size() + 3 * objects + 4);
    for (std::size_t object = 1; object < objects; ++object) {
        message += ",{}";
    }
    message += "]}}";
    PluginRig rig;
    rig.Launch();
    rig.SendKeys(0, 100);
    rig.ExpectKeys(0, 100);
    const long beforeKilobytes = ResidentKilobytes(rig.plugin->Pid());
    ASSERT_TRUE(rig.host.Send(message));
    EXPECT_EQ(rig.companion->Receive(kBacklogWait), KeyDatagram::Of("huge", "keyDown"));
    const auto usage = ProcessStats::Read(rig.plugin->Pid());
    ASSERT_TRUE(usage.has_value());
    rig.SendKeys(100, 100);
    rig.ExpectKeys(100, 100);
    const long afterKilobytes = ResidentKilobytes(rig.plugin->Pid());
    RecordProperty("PeakResidentKilobytes", std::to_string(usage->peakRssKiB));
    RecordProperty("ResidentKilobytesBefore", std::to_string(beforeKilobytes));
    RecordProperty("ResidentKilobytesAfter", std::to_string(afterKilobytes));
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow and quarantine are memory of its own.
    const long long limitKilobytes = 8 * static_cast<long long>(message.size()) / 1024;
    EXPECT_LE(usage->peakRssKiB, limitKilobytes) << message.size() << " bytes";
    EXPECT_LE(afterKilobytes - beforeKilobytes, 16 * 1024)
        << beforeKilobytes << " KiB before, " << afterKilobytes << " KiB after";
#endif
    rig.HostQuits();
}

/// `text`, then an array of 10 million `{}` and `last` (JSON text, or "" for none), then `end`:
/// some 30 MB.
std::string WithHugeArray(const std::string& text, const std::string& last,
                          const std::string& end) {
    const std::size_t objects = 10000000;
    std::string message = text + "[{}";
    message.reserve(message.size() + 3 * objects + last.size() + end.size() + 2);
    for (std::size_t object = 1; object < objects; ++object) {
        message += ",{}";
    }
    if (!last.empty()) {
        message += "," + last;
    }
    return message + "]" + end;
}

/// `members` of an event's JSON, then a payload that holds 10 million `{}` besides
/// `payloadMembers`: a message of 30 MB.
std::string HugeEvent(const std::string& members, const std::string& payloadMembers) {
    return WithHugeArray("{" + members + R"(,"payload":{)" + payloadMembers + R"("settings":)", "",
                         "}}");
}

// However a 30 MB message is written, reading it neither builds it nor holds up the next key:
// the plugin's peak stays below 128 MiB and the message costs it less than a second of CPU.
TEST(FaultTest, HugeMessageOfAnyShapeStaysSmallAndTheNextKeyFollows) {
    const std::string volume = R"("action":"com.corvane.remote.volume","context":"dial",)";
    const struct {
        const char* name;
        std::string message;
        std::vector<std::string> datagrams;  // what the message itself sends
    } cases[] = {
        {"a byte-order mark before a key event",
         "\xEF\xBB\xBF" + HugeEvent(R"("action":"huge","event":"keyDown")", ""),
         {KeyDatagram::Of("huge", "keyDown")}},
        {"a NUL and text after a key event",
         HugeEvent(R"("action":"huge","event":"keyDown")", "") +
             std::string("\0trailing garbage", 17),
         {}},
        {"a turn of one tick",
         HugeEvent(volume + R"("event":"dialRotate")", R"("ticks":1,)"),
         {KeyDatagram::Of("com.corvane.remote.volume-up", "keyDown"),
          KeyDatagram::Of("com.corvane.remote.volume-up", "keyUp")}},
        {"an older host's push",
         HugeEvent(volume + R"("event":"dialPress")", R"("pressed":true,)"),
         {KeyDatagram::Of("com.corvane.remote.mute", "keyDown")}},
        // A member read of another type goes through the library, built or not.
        {"an action that is an array",
         WithHugeArray(R"({"event":"keyDown","action":)", "", "}"),
         {KeyDatagram::Of("", "keyDown")}},
        {"an action that is an array ending in a number out of range",
         WithHugeArray(R"({"event":"keyDown","action":)", "1e400", "}"),
         {}},
    };
    for (const auto& huge : cases) {
        SCOPED_TRACE(huge.name);
        PluginRig rig;
        rig.Launch();
        rig.SendKeys(0, 1);
        rig.ExpectKeys(0, 1);
        const auto before = ProcessStats::Read(rig.plugin->Pid());
        ASSERT_TRUE(before.has_value());
        ASSERT_TRUE(rig.host.Send(huge.message));
        rig.SendKeys(1, 1);
        for (const std::string& datagram : huge.datagrams) {
            EXPECT_EQ(rig.companion->Receive(kBacklogWait), datagram);
        }
        // Where the message sends nothing, the key waits behind the whole of it: under the
        // sanitizers, its reading alone takes over a second of CPU, many more on a loaded machine.
        rig.ExpectKeys(1, 1, kBacklogWait);
        const auto after = ProcessStats::Read(rig.plugin->Pid());
        ASSERT_TRUE(after.has_value());
        const double cpuSeconds = after->cpuSeconds - before->cpuSeconds;
        RecordProperty(std::string(huge.name) + ": peak KiB", std::to_string(after->peakRssKiB));
        RecordProperty(std::string(huge.name) + ": CPU s", std::to_string(cpuSeconds));
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's shadow and quarantine are memory and time of its own.
        EXPECT_LT(after->peakRssKiB, 128 * 1024) << rig.plugin->Stderr().substr(0, 2000);
        EXPECT_LT(cpuSeconds, 1.0);
#endif
        rig.HostQuits();
    }
}

// 10,000 turns of 2^31-1 ticks in one write: the dial sends a second's presses, the key behind
// them follows, and the log says so once, not once a turn.
TEST(FaultTest, FloodOfDialTurnsIsCutToARate) {
    const int turns = 10000;
    HostEvents events("DEV1");
    std::vector<std::string> frames(
        turns, events.DialRotate("com.corvane.remote.volume", "dial", 2147483647));
    frames.push_back(KeyDown(Key(1)));
    PluginRig rig;
    rig.Launch();
    rig.SendKeys(0, 1);
    rig.ExpectKeys(0, 1);
    const auto before = ProcessStats::Read(rig.plugin->Pid());
    ASSERT_TRUE(before.has_value());
    const auto start = steady_clock::now();
    rig.host.SendTogether(frames);
    long presses = 0;
    std::optional<std::string> datagram;
    while ((datagram = rig.companion->Receive(kWait)) && *datagram != DatagramOf(1)) {
        presses += *datagram == KeyDatagram::Of("com.corvane.remote.volume-up", "keyDown") ? 1 : 0;
    }
    const auto elapsed = steady_clock::now() - start;
    EXPECT_EQ(datagram, DatagramOf(1));
    const auto after = ProcessStats::Read(rig.plugin->Pid());
    ASSERT_TRUE(after.has_value());
    RecordProperty("Presses", std::to_string(presses));
    RecordProperty("CpuSeconds", std::to_string(after->cpuSeconds - before->cpuSeconds));
    // A second's presses, and those the time taken gave back.
    const double seconds = std::chrono::duration<double>(elapsed).count();
    EXPECT_LE(presses, 200 * (1 + seconds)) << seconds << " s";
    EXPECT_GE(presses, 200);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(after->cpuSeconds - before->cpuSeconds, 1.0);
#endif
    rig.HostQuits();
    const std::string log = rig.plugin->Stderr();
    const std::string line = "Dial turned 2147483647 ticks at once: 50 forwarded\n";
    const auto at = log.find(line);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "more than one line";
}

TEST(FaultTest, FloodOfKeyEventsLosesNothingAndMemoryStaysFlat) {
    const int count = 100000;
    const int warmUp = 10000;
    PluginRig rig;
    rig.Launch();
    auto sending = std::async(std::launch::async, [&rig] { rig.SendKeys(0, count); });
    ASSERT_EQ(ReceiveKeys(*rig.companion, 0, warmUp), warmUp);
    const long warmKilobytes = ResidentKilobytes(rig.plugin->Pid());
    EXPECT_EQ(ReceiveKeys(*rig.companion, warmUp, count - warmUp), count - warmUp);
    const long finalKilobytes = ResidentKilobytes(rig.plugin->Pid());
    sending.get();
    ASSERT_GT(warmKilobytes, 0);
    RecordProperty("ResidentKilobytesAfterWarmUp", std::to_string(warmKilobytes));
    RecordProperty("ResidentKilobytesAtEnd", std::to_string(finalKilobytes));
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine by design, so resident memory grows
    // there; its leak check covers that build.
    EXPECT_LT(finalKilobytes - warmKilobytes, 2048)
        << warmKilobytes << " KiB after " << warmUp << " events, " << finalKilobytes
        << " KiB after " << count;
#endif
    rig.HostQuits();
}

/// A host event the plumbing reads, as the flood table sends it: any event, any action.
struct HostEventRow {
    const char* event;
    const char* action;
    const char* members;  ///< other members of the event ("name":value,), or ""
    const char* payload;  ///< the members of its payload, never empty
};

// Every event ESDEventDispatcher reads gets its row here: each is sent in floods of new
// contexts and with huge members, under the same bounds.
const HostEventRow kEveryHostEvent[] = {
    {"keyDown", "com.corvane.remote.play", "", R"("settings":{},"state":0)"},
    {"keyUp", "com.corvane.remote.play", "", R"("settings":{},"state":0)"},
    {"willAppear", "com.corvane.remote.play", "", R"("settings":{},"controller":"Keypad")"},
    {"willDisappear", "com.corvane.remote.play", "", R"("settings":{})"},
    {"deviceDidConnect", "", R"("deviceInfo":{"name":"Deck","size":{"columns":5,"rows":3}},)",
     R"("settings":{})"},
    {"deviceDidDisconnect", "", "", R"("settings":{})"},
    {"sendToPlugin", "com.corvane.remote.play", "", R"("k":"v")"},
    {"dialRotate", "com.corvane.remote.volume", "", R"("ticks":1,"pressed":false)"},
    {"dialDown", "com.corvane.remote.volume", "", R"("settings":{})"},
    {"dialUp", "com.corvane.remote.volume", "", R"("settings":{})"},
    {"dialPress", "com.corvane.remote.volume", "", R"("pressed":true)"},
    {"touchTap", "com.corvane.remote.volume", "", R"("tapPos":[1,2],"hold":false)"},
    {"didReceiveSettings", "com.corvane.remote.play", "", R"("settings":{"label":"x"})"},
    {"didReceiveGlobalSettings", "", "", R"("settings":{"k":1})"},
    {"titleParametersDidChange", "com.corvane.remote.play", "", R"("title":"t","state":0)"},
    {"propertyInspectorDidAppear", "com.corvane.remote.play", "", R"("settings":{})"},
    {"propertyInspectorDidDisappear", "com.corvane.remote.play", "", R"("settings":{})"},
    {"applicationDidLaunch", "", "", R"("application":"com.example.player")"},
    {"applicationDidTerminate", "", "", R"("application":"com.example.player")"},
    {"systemDidWakeUp", "", "", R"("settings":{})"},
    {"didReceiveDeepLink", "", "", R"("url":"corvane://remote/play")"},
};

/// The frame of `row` on `context` and `device`, with `members` (each followed by a comma)
/// in front of its own and `payloadMembers` in front of its payload's.
std::string EventFrame(const HostEventRow& row, const std::string& context,
                       const std::string& device, const std::string& members = "",
                       const std::string& payloadMembers = "") {
    return "{" + members + R"("action":")" + row.action + R"(","context":")" + context +
           R"(","device":")" + device + R"(","event":")" + row.event + R"(",)" + row.members +
           R"("payload":{)" + payloadMembers + row.payload + "}}";
}

/// Names a row by its event, in the test's name and in its messages.
void PrintTo(const HostEventRow& row, std::ostream* out) {
    *out << row.event;
}

class EveryHostEvent : public ::testing::TestWithParam<HostEventRow> {
protected:
    /// What every row must keep: the key after its messages follows within a second of the
    /// plugin's CPU, the plugin's peak stays below 128 MiB, and the line about keys shown
    /// beyond their bound comes once at most.
    static void ExpectBounded(PluginRig& rig, const ProcessStats::Usage& before, const char* shape,
                              double cpuLimitSeconds = 1.0) {
        const auto after = ProcessStats::Read(rig.plugin->Pid());
        ASSERT_TRUE(after.has_value());
        const double cpuSeconds = after->cpuSeconds - before.cpuSeconds;
        RecordProperty(std::string(shape) + ": peak KiB", std::to_string(after->peakRssKiB));
        RecordProperty(std::string(shape) + ": CPU s", std::to_string(cpuSeconds));
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's shadow and quarantine are memory and time of its own.
        EXPECT_LT(after->peakRssKiB, 128 * 1024) << rig.plugin->Stderr().substr(0, 2000);
        EXPECT_LT(cpuSeconds, cpuLimitSeconds) << rig.plugin->Stderr().substr(0, 2000);
#endif
        rig.HostQuits();
        const std::string log = rig.plugin->Stderr();
        const std::string line = "Keys shown beyond ";
        const std::size_t at = log.find(line);
        EXPECT_TRUE(at == std::string::npos || log.find(line, at + 1) == std::string::npos)
            << "more than one line";
    }
};

// Two rounds of 10,000 messages, each on a context of 1 KB and a device never seen before: what
// the second round leaves behind is what the plugin would keep of any longer flood.
TEST_P(EveryHostEvent, FloodOfNewContextsLeavesMemoryFlat) {
    const HostEventRow& row = GetParam();
    constexpr int kRound = 10000;
    PluginRig rig;
    rig.Launch();
    int sent = 0;
    const auto flood = [&row, &rig, &sent] {
        std::vector<std::string> frames;
        frames.reserve(kRound);
        for (const int end = sent + kRound; sent < end; ++sent) {
            std::string context = "ctx-" + std::to_string(sent);
            context.resize(1000, 'c');
            frames.push_back(EventFrame(row, context, "dev-" + std::to_string(sent)));
        }
        rig.host.SendTogether(frames);
    };
    flood();
    AwaitHandled(rig, "first-round");
    const long fullKilobytes = ResidentKilobytes(rig.plugin->Pid());
    const auto before = ProcessStats::Read(rig.plugin->Pid());
    ASSERT_TRUE(before.has_value());
    flood();
    AwaitHandled(rig, "second-round");
    const long laterKilobytes = ResidentKilobytes(rig.plugin->Pid());
    ASSERT_GT(fullKilobytes, 0);
    RecordProperty("ResidentKilobytes",
                   std::to_string(fullKilobytes) + " " + std::to_string(laterKilobytes));
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(laterKilobytes - fullKilobytes, 2048)
        << fullKilobytes << " KiB after the first round, " << laterKilobytes
        << " KiB after the second";
#endif
    // Wine runs each of the round's reads, writes and log lines through a layer of its own: the
    // same round takes 0.05-0.14 s of CPU natively and 1.0-1.2 s under Wine. There the bound
    // still shows that the round's cost does not grow with what came before.
    ExpectBounded(rig, *before, "second round", LaunchedThroughAnotherProgram() ? 3.0 : 1.0);
}

// One message of some 24 MB: a context and a device of 1 MiB each, and a million members named
// with an escaped lone surrogate both beside the event's members and in its payload, names the
// library refuses and the readers must compare all the same.
TEST_P(EveryHostEvent, HugeMembersNeitherGrowNorHoldUpTheNextKey) {
    const HostEventRow& row = GetParam();
    constexpr int kNames = 1000000;
    const std::string name = R"("\ud800":0,)";
    std::string names;
    names.reserve(name.size() * kNames);
    for (int member = 0; member < kNames; ++member) {
        names += name;
    }
    const std::string huge(std::size_t{1} << 20, 'h');
    const std::string message = EventFrame(row, "ctx-" + huge, "dev-" + huge, names, names);
    PluginRig rig;
    rig.Launch();
    rig.SendKeys(0, 1);
    rig.ExpectKeys(0, 1);
    const auto before = ProcessStats::Read(rig.plugin->Pid());
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(rig.host.Send(message));
    AwaitHandled(rig, "after-the-huge-one");
    ExpectBounded(rig, *before, "huge message");
}

INSTANTIATE_TEST_SUITE_P(FaultTest, EveryHostEvent, ::testing::ValuesIn(kEveryHostEvent),
                         [](const ::testing::TestParamInfo<HostEventRow>& info) {
                             return std::string(info.param.event);
                         });

TEST(FaultTest, CompanionThatStartsLateGetsTheLaterEvents) {
    PluginRig rig;
    rig.companion.reset();
    ChildProcess::Options options;
    options.environment = {{"CORVANE_LOG_PRIVATE", "1"}};
    rig.Launch(options);
    rig.SendKeys(0, 5);
    // Messages are handled one after the other, and each is logged before it is handled: once
    // the line of the one after them is there, the five keys have gone (to nobody).
    const std::string marker = HostEvents("DEV1").KeyEvent("willAppear", "marker", "ctx");
    rig.host.Send(marker);
    ASSERT_TRUE(rig.plugin->WaitForStderr(marker, kWait));
    rig.companion = OpenCompanion();
    rig.SendKeys(5, 5);
    rig.ExpectKeys(5, 5);
    rig.HostQuits();
}

TEST(FaultTest, StandardErrorThatNobodyReadsNeverStopsTheEvents) {
    const int count = 100000;
    for (const bool readerGone : {false, true}) {
        SCOPED_TRACE(readerGone ? "reader gone" : "pipe full");
        int ends[2];
        CloseOnExecPipe(ends);
        if (readerGone) {
            close(ends[0]);
        }
        PluginRig rig;
        ChildProcess::Options options;
        options.stderrDescriptor = ends[1];
        rig.Launch(options);
        close(ends[1]);
        auto sending = std::async(std::launch::async, [&rig] { rig.SendKeys(0, count); });
        rig.ExpectKeys(0, count);
        sending.get();
        rig.HostQuits();
        if (!readerGone) {
            close(ends[0]);
        }
    }
}

TEST(FaultTest, ClosedStandardOutputAndErrorChangeNothing) {
    PluginRig rig;
    ChildProcess::Options options;
    options.closeOutput = true;
    rig.Launch(options);
    rig.SendKeys(0, 100);
    rig.ExpectKeys(0, 100);
    rig.HostQuits();
    EXPECT_EQ(rig.host.NextMessage(milliseconds(0)), std::nullopt);
    EXPECT_EQ(rig.host.RemoteCloseCode(), close_status::normal);
}

}  // namespace
