#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "DatagramWatch.h"
#include "TCPClient.h"
#include "TCPServer.h"
#include "UDPClient.h"
#include "UDPServer.h"
#include "platform/SocketPlatform.h"
#include "support/CoutCapture.h"

// The socket toolkit on 127.0.0.1 driven by nothing but its own classes and the platform's
// socket calls, so that the same checks run on every platform the toolkit builds for.

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);

/// A platform socket bound to 127.0.0.1 on a free port, closed when it goes away.
class BoundPort {
public:
    explicit BoundPort(int type) : mHandle(SocketPlatform::Open(type)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (mHandle == kNoSocket ||
            ::bind(mHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(mHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no free loopback port");
        }
        mPort = ntohs(address.sin_port);
    }
    ~BoundPort() { SocketPlatform::Close(mHandle); }
    BoundPort(const BoundPort&) = delete;
    BoundPort& operator=(const BoundPort&) = delete;

    std::uint16_t Port() const { return mPort; }

private:
    SocketHandle mHandle;
    std::uint16_t mPort = 0;
};

/// A port nothing uses at the moment.
std::uint16_t FreePort(int type) {
    return BoundPort(type).Port();
}

TEST(SocketLoopback, ClientAndServerExchangeOneMessage) {
    const std::uint16_t port = FreePort(SOCK_STREAM);
    CoutCapture capture;
    TCPServer server(port, "127.0.0.1");
    auto served = std::async(std::launch::async, [&server] { return server.socket_bind(); });
    ASSERT_TRUE(capture.WaitFor("TCP Socket waiting for incoming connections...\n", kWait))
        << capture.Text();

    TCPClient client(port, "127.0.0.1");
    const int connected = client.make_connection();
    if (connected != SOCKET_OK) {
        TCPClient(port, "127.0.0.1").make_connection();  // releases the server's accept
    }
    ASSERT_EQ(connected, SOCKET_OK) << capture.Text();
    EXPECT_EQ(client.send_message("hello server"), SOCKET_OK);
    ASSERT_EQ(served.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(served.get(), SOCKET_OK);

    const std::string output = capture.Text();
    for (const char* line : {"TCP Socket Bound.\n", "Connection accepted from IP address 127.0.0.1",
                             "Incoming message is:\nhello server\n", "Message length was: 12\n",
                             "Data sent\n", "Your message has been received client\n\n"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << " in:\n" << output;
    }
}

TEST(SocketLoopback, ConnectingWhereNothingListensFails) {
    const std::uint16_t port = FreePort(SOCK_STREAM);
    CoutCapture capture;
    TCPClient client(port, "127.0.0.1");
    EXPECT_EQ(client.make_connection(), SOCKET_CONNECT_ERROR);
    EXPECT_EQ(capture.Text(), "TCP client created.\nConnecting\nConnection error\n");
}

TEST(SocketLoopback, BindingAPortInUseFails) {
    {
        BoundPort taken(SOCK_STREAM);
        CoutCapture capture;
        TCPServer server(taken.Port(), "127.0.0.1");
        EXPECT_EQ(server.socket_bind(), SOCKET_BIND_ERROR);
        EXPECT_EQ(capture.Text(), "TCP Server created.\nTCP Socket Bind error.\n");
    }
    {
        BoundPort taken(SOCK_DGRAM);
        CoutCapture capture;
        UDPServer server(taken.Port(), "127.0.0.1");
        EXPECT_EQ(server.socket_bind(), SOCKET_BIND_ERROR);
        EXPECT_EQ(capture.Text(), "UDP Server created.\nUDP Bind error.\n");
    }
}

// The receive the event loop keeps pending hears every refusal, on its own, with no send after
// it; it wakes its owner when asked; stopped, it lets the loop end and leaves the socket open.
TEST(SocketLoopback, DatagramWatchHearsEachRefusalWakesAndLetsTheLoopEnd) {
    CoutCapture quiet;  // UDPClient's line
    UDPClient toNobody(FreePort(SOCK_DGRAM), "127.0.0.1");
    asio::io_context loop;
    std::vector<int> refusals;
    int wakes = 0;
    DatagramWatch watch(
        toNobody.native_handle(), [&](int error) { refusals.push_back(error); }, [&] { ++wakes; });
    watch.Start(loop);
    const auto runUntil = [&](const auto& done) {
        const auto limit = std::chrono::steady_clock::now() + kWait;
        while (!done() && std::chrono::steady_clock::now() < limit) {
            loop.run_one_for(milliseconds(100));
        }
        return done();
    };
    ASSERT_GT(toNobody.send_message("to nobody"), 0) << toNobody.send_error();
    ASSERT_TRUE(runUntil([&] { return refusals.size() == 1; }));
    EXPECT_TRUE(SocketPlatform::IsRefused(refusals[0])) << refusals[0];
    const bool deaf = SocketPlatform::ReceiveDeafAfter(refusals[0]);
    RecordProperty("FirstRefusal", refusals[0]);
    for (std::size_t sent = 2; sent <= 3; ++sent) {
        SCOPED_TRACE("datagram " + std::to_string(sent));
        ASSERT_GT(toNobody.send_message("to nobody"), 0) << toNobody.send_error();
        // Where the receive no longer hears, the send after a refused datagram finds it.
        EXPECT_EQ(toNobody.take_send_refusals(), deaf && sent > 2 ? 1 : 0);
        if (!deaf) {
            ASSERT_TRUE(runUntil([&] { return refusals.size() == sent; }));
            EXPECT_TRUE(SocketPlatform::IsRefused(refusals.back())) << refusals.back();
        }
    }

    watch.WakeAt(std::chrono::steady_clock::now() + milliseconds(20));
    watch.WakeAt(std::chrono::steady_clock::now() + milliseconds(10));  // replaces the first
    ASSERT_TRUE(runUntil([&] { return wakes == 1; }));

    watch.WakeAt(std::chrono::steady_clock::now() + kWait);
    watch.Stop();
    loop.run_for(kWait);
    EXPECT_TRUE(loop.stopped()) << "the loop had no more work";
    EXPECT_EQ(wakes, 1);
    EXPECT_GT(toNobody.send_message("still open"), 0) << toNobody.send_error();
}

}  // namespace
