#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "UDPServer.h"
#include "devkit/ChildProcess.h"
#include "devkit/DatagramReceiver.h"
#include "support/Loopback.h"
#include "support/ReceivedText.h"
#include "support/StdoutCapture.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);
constexpr const char* kListening = "UDP Server created.\nUDP Socket Bound.\nWaiting for data...\n";

static_assert(!std::is_copy_constructible_v<UDPServer> && !std::is_copy_assignable_v<UDPServer>);
static_assert(std::is_move_constructible_v<UDPServer> && std::is_move_assignable_v<UDPServer>);

void SendDatagram(const Descriptor& from, std::uint16_t port, const std::string& bytes) {
    const sockaddr_in to = LoopbackPort::Address(port);
    sendto(from.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof(to));
}

std::string SenderLine(const Descriptor& from) {
    return "Received packet from 127.0.0.1:" + std::to_string(LoopbackPort::Of(from.Get())) + "\n";
}

// The port is held exactly as long as the object owning the descriptor lives.
TEST(UDPServer, OwnsItsDescriptor) {
    const std::uint16_t port = LoopbackPort::Free(SOCK_DGRAM);
    StdoutCapture capture;
    auto bound = std::make_unique<UDPServer>(port, "127.0.0.1");
    const int first = bound->socket_bind();
    auto moved = std::make_unique<UDPServer>(std::move(*bound));
    bound.reset();
    const int whileMovedLives = UDPServer(port, "127.0.0.1").socket_bind();
    moved.reset();
    const int afterDestruction = UDPServer(port, "127.0.0.1").socket_bind();
    capture.Finish();
    EXPECT_EQ(first, SOCKET_OK);
    EXPECT_EQ(whileMovedLives, SOCKET_BIND_ERROR);
    EXPECT_EQ(afterDestruction, SOCKET_OK);
}

/// UDPServer::listen running in a child process on a free port.
class Listening : public ::testing::Test {
protected:
    std::uint16_t port = LoopbackPort::Free(SOCK_DGRAM);
    ChildProcess server{UDP_SERVER_DRIVER_PATH, {std::to_string(port)}};
    Descriptor sender = BoundSocket(SOCK_DGRAM);

    void SetUp() override { ASSERT_TRUE(server.WaitForStdout(kListening, kWait)); }
};

TEST_F(Listening, PrintsEachDatagramUpToNulAnd512Bytes) {
    std::vector<ReceivedTextCase> cases = ReceivedTextCases(512);
    cases.push_back({"empty", "", ""});
    std::string expected = kListening;
    for (const auto& test : cases) {
        SendDatagram(sender, port, test.sent);
        expected += SenderLine(sender) + test.printed + "\n";
    }
    EXPECT_TRUE(server.WaitForStdout(expected, kWait));
    EXPECT_EQ(server.Stdout(), expected);
}

// A signal makes the blocked receive fail. It may land just before the receive starts, so it is
// sent again until the failure shows.
TEST_F(Listening, FailedReceiveIsReportedAndTheLoopGoesOn) {
    const std::string error = "Receive Data error.\n";
    bool failed = false;
    for (int attempt = 0; attempt < 50 && !failed; ++attempt) {
        server.Signal(SIGUSR1);
        failed = server.WaitForStdout(error, milliseconds(200));
    }
    ASSERT_TRUE(failed);
    SendDatagram(sender, port, "after");
    const std::string tail = SenderLine(sender) + "after\n";
    ASSERT_TRUE(server.WaitForStdout(tail, kWait));

    // Only error lines between the start and the datagram: no sender or data for a failure.
    const std::string output = server.Stdout();
    std::string expected = kListening;
    for (std::size_t at = output.find(error); at != std::string::npos;
         at = output.find(error, at + 1)) {
        expected += error;
    }
    EXPECT_EQ(output, expected + tail);
}

}  // namespace
