#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "devkit/ChildProcess.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/HostEvents.h"
#include "devkit/HostServer.h"
#include "devkit/KeyDatagram.h"
#include "devkit/PluginLaunch.h"
#include "remote/RemoteConfig.h"

// One whole run of the executable under valgrind's memcheck: registration, key events, shown
// keys, junk, and the host's close. An invalid read or write, a use of uninitialised memory or
// a definite leak makes valgrind end the run with kErrorStatus. Objects that live until exit by
// design stay reachable and are not counted.

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(60000);  // everything runs some 20 to 50 times slower
constexpr int kErrorStatus = 99;

TEST(Valgrind, EndToEndRunHasNoMemoryErrorsAndNoLeaks) {
    DatagramReceiver companion(corvane::kCompanionPort, 64 << 20);
    HostServer host;
    HostEvents events("DEV1");
    std::vector<std::string> arguments = {
        "--error-exitcode=" + std::to_string(kErrorStatus), "--leak-check=full",
        "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
        CORVANE_REMOTE_PATH};
    for (const std::string& argument : PluginLaunch::Arguments(std::to_string(host.Port()), "U")) {
        arguments.push_back(argument);
    }
    ChildProcess plugin(CORVANE_VALGRIND_PATH, arguments);
    ASSERT_EQ(host.NextMessage(kWait), R"({"event":"registerPlugin","uuid":"U"})")
        << plugin.Stderr();

    const int keyCount = 500;
    host.Send(events.KeyEvent("willAppear", "key", "ctx"));
    host.Send("not json");
    host.Send(R"({"event":"deviceDidConnect","device":"D","deviceInfo":{"type":0}})");
    host.Send(std::string(10000, '[') + std::string(10000, ']'));
    for (int index = 0; index < keyCount; ++index) {
        host.Send(events.KeyEvent(index % 2 == 0 ? "keyDown" : "keyUp", "key", "ctx"));
    }
    host.Send(events.KeyEvent("willDisappear", "key", "ctx"));
    for (int index = 0; index < keyCount; ++index) {
        ASSERT_EQ(companion.Receive(kWait),
                  KeyDatagram::Of("key", index % 2 == 0 ? "keyDown" : "keyUp"))
            << index;
    }
    host.Close(websocketpp::close::status::normal, "bye");

    EXPECT_EQ(plugin.WaitForExit(kWait), 0) << plugin.Stderr();
    EXPECT_NE(plugin.Stderr().find("ERROR SUMMARY: 0 errors"), std::string::npos)
        << plugin.Stderr();
    EXPECT_NE(plugin.Stderr().find("Close with reason: bye\n"), std::string::npos);
}

}  // namespace
