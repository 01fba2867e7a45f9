#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "CorvaneRemotePlugin.h"
#include "UDPClient.h"
#include "devkit/ChildProcess.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/KeyDatagram.h"
#include "listen/DatagramEntry.h"
#include "listen/ListenArguments.h"
#include "remote/RemoteConfig.h"
#include "support/Loopback.h"
#include "support/PluginLauncher.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);
// Serves twice: as the sign that the child is ready for datagrams, and unescaped as the start of a
// regular expression. Text added here must not hold characters such as ( or + that would change
// the pattern.
constexpr const char* kListening = "UDP Server created.\nUDP Socket Bound.\nWaiting for data...\n";

TEST(ListenArguments, AcceptedCommandLines) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::uint16_t port;
        std::string address;
        bool time;
        bool help;
    } cases[] = {
        {"defaults", {}, 32132, "127.0.0.1", true, false},
        {"port", {"5000"}, 5000, "127.0.0.1", true, false},
        {"port and address", {"65535", "0.0.0.0"}, 65535, "0.0.0.0", true, false},
        {"lowest port", {"1"}, 1, "127.0.0.1", true, false},
        {"--no-time alone", {"--no-time"}, 32132, "127.0.0.1", false, false},
        {"--no-time between", {"5000", "--no-time", "0.0.0.0"}, 5000, "0.0.0.0", false, false},
        {"--help", {"--help"}, 32132, "127.0.0.1", true, true},
        {"-h after other arguments", {"x", "y", "-h"}, 32132, "127.0.0.1", true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ListenArguments result;
        EXPECT_EQ(ListenArguments::Parse(test.arguments, result), "");
        EXPECT_EQ(result.port, test.port);
        EXPECT_EQ(result.address, test.address);
        EXPECT_EQ(result.time, test.time);
        EXPECT_EQ(result.help, test.help);
    }
}

// Written out here: the help is built from the companion's constants and must read as before.
TEST(ListenArguments, UsageNamesTheCompanionsPortAndAddress) {
    const std::string usage = ListenArguments::Usage();
    for (const char* line : {"\n  port     UDP port to listen on, 1 to 65535 (default 32132)\n",
                             "\n  address  IPv4 address to listen on (default 127.0.0.1)\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(usage.find(line), std::string::npos) << usage;
    }
}

TEST(ListenArguments, RejectedCommandLines) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"abc"}, "invalid port 'abc': expected a number from 1 to 65535"},
        {{"0"}, "invalid port '0': expected a number from 1 to 65535"},
        {{"65536"}, "invalid port '65536': expected a number from 1 to 65535"},
        {{"99999999999999999999"},
         "invalid port '99999999999999999999': expected a number from 1 to 65535"},
        {{"12x"}, "invalid port '12x': expected a number from 1 to 65535"},
        {{" 12"}, "invalid port ' 12': expected a number from 1 to 65535"},
        {{"+12"}, "invalid port '+12': expected a number from 1 to 65535"},
        {{""}, "invalid port '': expected a number from 1 to 65535"},
        {{"-1"}, "unknown option '-1'"},
        {{"--port"}, "unknown option '--port'"},
        // Text that is not an address would otherwise listen on every interface.
        {{"5000", "localhost"}, "invalid address 'localhost': expected a dotted IPv4 address"},
        {{"5000", "1.2.3"}, "invalid address '1.2.3': expected a dotted IPv4 address"},
        {{"5000", ""}, "invalid address '': expected a dotted IPv4 address"},
        {{"1", "127.0.0.1", "3"}, "too many arguments"},
        {{"--no-time", "1", "127.0.0.1", "3"}, "too many arguments"},
        {{"--time"}, "unknown option '--time'"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.error);
        ListenArguments result;
        EXPECT_EQ(ListenArguments::Parse(test.arguments, result), test.error);
    }
}

// What a datagram holds is shown, never obeyed: no byte of it reaches the terminal as a control
// byte, and no line of it starts where the sender's lines start.
TEST(DatagramEntry, ShowsTheTextIndentedAndEscapedBelowItsSender) {
    const struct {
        const char* name;
        std::string stamp;
        std::string text;
        std::string entry;
    } cases[] = {
        {"one line, stamped", "09:05:03.007", "hello",
         "09:05:03.007  Received packet from 127.0.0.1:5\n              hello"},
        {"lines, stamped", "09:05:03.007", "{\n    \"a\": 1\n}",
         "09:05:03.007  Received packet from 127.0.0.1:5\n              {\n"
         "                  \"a\": 1\n              }"},
        {"lines, no stamp", "", "{\n}", "Received packet from 127.0.0.1:5\n    {\n    }"},
        {"empty", "", "", "Received packet from 127.0.0.1:5\n    "},
        {"a forged sender line", "", "x\nReceived packet from 6.6.6.6:1",
         "Received packet from 127.0.0.1:5\n    x\n    Received packet from 6.6.6.6:1"},
        {"terminal controls", "", "\x1b]0;title\x07\x1b[2J\r\n",
         "Received packet from 127.0.0.1:5\n    \\x1b]0;title\\x07\\x1b[2J\\r\n    "},
        {"not UTF-8, a C1 control, a backslash", "", "\xff\xc2\x9b\\",
         "Received packet from 127.0.0.1:5\n    \\xff\\xc2\\x9b\\\\"},
        {"UTF-8 as it is", "", "Lautst\xc3\xa4rke",
         "Received packet from 127.0.0.1:5\n    Lautst\xc3\xa4rke"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(DatagramEntry::Format(test.stamp, "127.0.0.1:5", test.text), test.entry);
    }
}

TEST(DatagramEntry, StampIsTheLocalTimeToTheMillisecond) {
    const std::time_t seconds = 1700000000;
    const auto now = std::chrono::system_clock::from_time_t(seconds) + milliseconds(42);
    char clock[16];
    ASSERT_GT(std::strftime(clock, sizeof(clock), "%H:%M:%S", std::localtime(&seconds)), 0u);
    EXPECT_EQ(DatagramEntry::Stamp(now), std::string(clock) + ".042");
}

TEST(CorvaneListen, PrintsWhatThePluginSends) {
    const std::uint16_t port = LoopbackPort::Free(SOCK_DGRAM);
    auto launched =
        LaunchProgram("CORVANE_TEST_LISTEN", CORVANE_LISTEN_PATH, {std::to_string(port)});
    ChildProcess& listen = *launched;
    ASSERT_TRUE(listen.WaitForStdout(kListening, kWait)) << listen.Stderr();

    CorvaneRemotePlugin plugin(port, "127.0.0.1");
    plugin.KeyDownForAction("com.corvane.remote.play", "ctx", json(), "dev");
    plugin.KeyUpForAction("com.corvane.remote.play", "ctx", json(), "dev");
    const std::string down = KeyDatagram::Of("com.corvane.remote.play", "keyDown");
    const std::string up = KeyDatagram::Of("com.corvane.remote.play", "keyUp");
    ASSERT_TRUE(listen.WaitForStdout("\"keyUp\"\n" + std::string(14, ' ') + "}\n", kWait))
        << listen.Stdout();

    // The plugin's socket is never bound, so its port is the system's choice: the same for both.
    // Each datagram's lines stand below its sender's, indented past the time stamp.
    const auto indented = [](const std::string& datagram) {
        const std::string quoted =
            std::regex_replace(datagram, std::regex(R"([\\.{}\[\]])"), R"(\$&)");
        return std::string(14, ' ') +
               std::regex_replace(quoted, std::regex("\n"), "\n" + std::string(14, ' '));
    };
    const std::string stamp = "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}  ";
    const std::regex expected(std::string(kListening) + stamp +
                              "Received packet from 127\\.0\\.0\\.1:([0-9]+)\n" + indented(down) +
                              "\n" + stamp + "Received packet from 127\\.0\\.0\\.1:\\1\n" +
                              indented(up) + "\n");
    EXPECT_TRUE(std::regex_match(listen.Stdout(), expected)) << listen.Stdout();
    listen.Signal(SIGINT);
    const auto status = listen.WaitForExit(kWait);
    ASSERT_TRUE(status.has_value());
    if (!LaunchedThroughAnotherProgram()) {
        // Through Wine the signal is Windows' Ctrl+C, which ends a program with its own status.
        EXPECT_EQ(*status, 128 + SIGINT);
    }
}

// Any local program can send to the port: what it sends is shown escaped, below its sender.
TEST(CorvaneListen, ShowsADatagramThatWouldDriveTheTerminalOrForgeALineAsText) {
    const std::uint16_t port = LoopbackPort::Free(SOCK_DGRAM);
    auto launched =
        LaunchProgram("CORVANE_TEST_LISTEN", CORVANE_LISTEN_PATH, {std::to_string(port)});
    ChildProcess& listen = *launched;
    ASSERT_TRUE(listen.WaitForStdout(kListening, kWait)) << listen.Stderr();

    UDPClient sender(port, "127.0.0.1");
    ASSERT_GT(sender.send_message("\x1b]0;owned\x07\x1b[2J\nReceived packet from 6.6.6.6:1\r\n"),
              0);
    ASSERT_TRUE(listen.WaitForStdout("6.6.6.6:1", kWait)) << listen.Stdout();
    const std::string indent(14, ' ');
    const std::regex expected(std::string(kListening) +
                              "[0-9:.]{12}  Received packet from 127\\.0\\.0\\.1:[0-9]+\n" +
                              indent + "\\\\x1b\\]0;owned\\\\x07\\\\x1b\\[2J\n" + indent +
                              "Received packet from 6\\.6\\.6\\.6:1\\\\r\n" + indent + "\n");
    EXPECT_TRUE(listen.WaitForStdout("\n" + indent + "\n", kWait)) << listen.Stdout();
    EXPECT_TRUE(std::regex_match(listen.Stdout(), expected)) << listen.Stdout();
    listen.Signal(SIGINT);
    EXPECT_TRUE(listen.WaitForExit(kWait).has_value());
}

// Standard output must match entirely, standard error only in part. The empty part in the help row
// is found in any text, so that row does not check standard error.
TEST(CorvaneListen, CommandLineOutcomes) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string stdoutText;  ///< the whole standard output
        std::string stderrPart;  ///< a part of standard error
    } cases[] = {
        {"help", {"--help"}, 0, ListenArguments::Usage(), ""},
        {"bad port", {"http"}, 2, "", "corvane-listen: invalid port 'http'"},
        {"bad address", {"5000", "example.com"}, 2, "", "invalid address 'example.com'"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto listen = LaunchProgram("CORVANE_TEST_LISTEN", CORVANE_LISTEN_PATH, test.arguments);
        EXPECT_EQ(listen->WaitForExit(kWait), test.status);
        EXPECT_EQ(listen->Stdout(), test.stdoutText);
        EXPECT_NE(listen->Stderr().find(test.stderrPart), std::string::npos) << listen->Stderr();
    }
}

// Without arguments it listens on the companion's port; while something else holds that port
// it prints the bind error and exits with the bind error's status.
TEST(CorvaneListen, BusyDefaultPort) {
    // Declared before the launch and alive to the end of the test, so the port stays taken for the
    // child's whole run. The 32132 expected below is a literal and must follow any change of
    // kCompanionPort.
    DatagramReceiver companion(corvane::kCompanionPort);
    auto listen = LaunchProgram("CORVANE_TEST_LISTEN", CORVANE_LISTEN_PATH, {});
    EXPECT_EQ(listen->WaitForExit(kWait), 3);
    EXPECT_EQ(listen->Stdout(), "UDP Server created.\nUDP Bind error.\n");
    EXPECT_NE(listen->Stderr().find("cannot listen on 127.0.0.1:32132"), std::string::npos)
        << listen->Stderr();
}

}  // namespace
