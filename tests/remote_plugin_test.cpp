#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "CorvaneConfig.h"
#include "CorvaneRemotePlugin.h"
#include "DatagramReceiver.h"
#include "KeyDatagram.h"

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

TEST(CorvaneRemotePlugin, DefaultsToTheCompanionPort) {
    DatagramReceiver companion(corvane::kCompanionPort);
    CorvaneRemotePlugin plugin;
    plugin.KeyDownForAction("play", "c", json(), "d");
    EXPECT_EQ(companion.Receive(milliseconds(5000)), KeyDatagram::Of("play", "keyDown"));
}

}  // namespace
