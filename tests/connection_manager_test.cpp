#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "Common/ESDConnectionManager.h"
#include "HostServer.h"
#include "support/RecordingPlugin.h"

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

}  // namespace
