#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "CorvaneRemotePlugin.h"
#include "DatagramReceiver.h"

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
    EXPECT_EQ(companion.Receive(milliseconds(5000)),
              CorvaneRemotePlugin::DatagramText("play", "keyDown"));
    EXPECT_EQ(companion.Receive(milliseconds(5000)),
              CorvaneRemotePlugin::DatagramText("play", "keyUp"));
    EXPECT_EQ(companion.Receive(milliseconds(5000)),
              CorvaneRemotePlugin::DatagramText("stop", "keyDown"));
    EXPECT_EQ(companion.Receive(milliseconds(100)), std::nullopt);
}

TEST(CorvaneRemotePlugin, NobodyListeningIsNoError) {
    std::uint16_t unusedPort = 0;
    {
        DatagramReceiver closedAgain(0);
        unusedPort = closedAgain.Port();
    }
    CorvaneRemotePlugin plugin(unusedPort, "127.0.0.1");
    EXPECT_NO_THROW(plugin.KeyDownForAction("play", "c", json(), "d"));
    EXPECT_NO_THROW(plugin.KeyUpForAction("play", "c", json(), "d"));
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

TEST(CorvaneRemotePlugin, DefaultsToTheCompanionPort) {
    DatagramReceiver companion(32132);
    CorvaneRemotePlugin plugin;
    plugin.KeyDownForAction("play", "c", json(), "d");
    EXPECT_EQ(companion.Receive(milliseconds(5000)),
              CorvaneRemotePlugin::DatagramText("play", "keyDown"));
}

}  // namespace
