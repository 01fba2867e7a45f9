#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "TCPClient.h"
#include "TCPServer.h"
#include "UDPClient.h"
#include "UDPServer.h"
#include "devkit/LoopbackPort.h"
#include "platform/SocketPlatform.h"
#include "remote/DatagramWatch.h"
#include "support/CoutCapture.h"

// The socket toolkit on 127.0.0.1 driven by nothing but its own classes and the platform's
// socket calls, so that the same checks run on every platform the toolkit builds for.

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);

/// A platform socket on 127.0.0.1 on a free port, closed when it goes away: it holds the port.
class HeldPort {
public:
    HeldPort(int type, bool listening) : mHandle(SocketPlatform::Open(type)) {
        if (mHandle == kNoSocket || !LoopbackPort::Bind(mHandle, 0) ||
            (listening && ::listen(mHandle, 1) != 0)) {
            SocketPlatform::Close(mHandle);
            throw std::runtime_error("no free loopback port");
        }
    }
    ~HeldPort() { SocketPlatform::Close(mHandle); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    std::uint16_t Port() const { return LoopbackPort::Of(mHandle); }

private:
    SocketHandle mHandle;
};

TEST(SocketLoopback, ClientAndServerExchangeOneMessage) {
    const std::uint16_t port = LoopbackPort::Free(SOCK_STREAM);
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

/// What holds the port a step is taken on.
enum class Holder { kNothing, kBoundSocket, kListeningSocket };

/// Each class's first step on a port it cannot use: the status it returns and all it prints.
struct RefusedStep {
    const char* name;
    int type;  ///< the socket type of the port
    Holder holder;
    int (*step)(std::uint16_t port);
    int status;
    const char* output;
};

int BindTCPServer(std::uint16_t port) {
    return TCPServer(port, "127.0.0.1").socket_bind();
}

const RefusedStep kRefusedSteps[] = {
    {"TCPServer, port bound", SOCK_STREAM, Holder::kBoundSocket, BindTCPServer, SOCKET_BIND_ERROR,
     "TCP Server created.\nTCP Socket Bind error.\n"},
    {"TCPServer, port listened on", SOCK_STREAM, Holder::kListeningSocket, BindTCPServer,
     SOCKET_BIND_ERROR, "TCP Server created.\nTCP Socket Bind error.\n"},
    {"UDPServer, port bound", SOCK_DGRAM, Holder::kBoundSocket,
     [](std::uint16_t port) { return UDPServer(port, "127.0.0.1").socket_bind(); },
     SOCKET_BIND_ERROR, "UDP Server created.\nUDP Bind error.\n"},
    {"TCPClient, nothing listening", SOCK_STREAM, Holder::kNothing,
     [](std::uint16_t port) { return TCPClient(port, "127.0.0.1").make_connection(); },
     SOCKET_CONNECT_ERROR, "TCP client created.\nConnecting\nConnection error\n"},
};

TEST(SocketLoopback, EachClassFailsItsFirstStepOnAPortItCannotUse) {
    for (const RefusedStep& entry : kRefusedSteps) {
        SCOPED_TRACE(entry.name);
        std::optional<HeldPort> held;
        if (entry.holder != Holder::kNothing) {
            held.emplace(entry.type, entry.holder == Holder::kListeningSocket);
        }
        const std::uint16_t port = held ? held->Port() : LoopbackPort::Free(entry.type);
        CoutCapture capture;
        EXPECT_EQ(entry.step(port), entry.status);
        EXPECT_EQ(capture.Text(), entry.output);
    }
}

// Checked before anything reaches the system, so the error must be set where this platform's
// socket calls keep theirs (Winsock's own error number on Windows, not errno).
TEST(SocketLoopback, UDPClientSendsNothingToAnAddressThatIsNotDottedIPv4) {
    CoutCapture capture;
    UDPClient client(LoopbackPort::Free(SOCK_DGRAM), "localhost");
    EXPECT_EQ(client.send_message("x"), -1);
    EXPECT_TRUE(SocketPlatform::IsNoDestination(SocketPlatform::LastError()))
        << SocketPlatform::LastError();
    EXPECT_EQ(capture.Text(),
              "UDP Client created.\nSend failed\nNot a dotted IPv4 address: \"localhost\"\n");
}

// The receive the event loop keeps pending hears every refusal, on its own, with no send after
// it; stopped, it lets the loop end and leaves the socket open.
TEST(SocketLoopback, DatagramWatchHearsEachRefusalAndLetsTheLoopEnd) {
    CoutCapture quiet;  // UDPClient's line
    UDPClient toNobody(LoopbackPort::Free(SOCK_DGRAM), "127.0.0.1");
    asio::io_context loop;
    std::vector<int> refusals;
    DatagramWatch watch(toNobody.native_handle(),
                        {[&](int error) { refusals.push_back(error); }, nullptr, nullptr});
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

    watch.Stop();
    loop.run_for(kWait);
    EXPECT_TRUE(loop.stopped()) << "the loop had no more work";
    EXPECT_GT(toNobody.send_message("still open"), 0) << toNobody.send_error();
}

// The loop waits for the datagram socket to take a datagram again: once per wait asked for,
// however often it is asked while one is pending, after the delay asked for.
TEST(SocketLoopback, DatagramWatchWaitsUntilTheSocketCanSend) {
    CoutCapture quiet;  // UDPClient's line
    UDPClient client(LoopbackPort::Free(SOCK_DGRAM), "127.0.0.1");
    asio::io_context loop;
    int writable = 0;
    DatagramWatch watch(client.native_handle(), {nullptr, nullptr, [&] { ++writable; }});
    watch.WaitWritable(milliseconds(0));
    loop.run_for(milliseconds(50));
    EXPECT_EQ(writable, 0) << "not running yet: nothing waits";
    loop.restart();  // it ran out of work
    watch.Start(loop);
    watch.WaitWritable(milliseconds(0));
    watch.WaitWritable(milliseconds(0));
    const auto limit = std::chrono::steady_clock::now() + kWait;
    while (writable == 0 && std::chrono::steady_clock::now() < limit) {
        loop.run_one_for(milliseconds(100));
    }
    EXPECT_EQ(writable, 1);
    const auto asked = std::chrono::steady_clock::now();
    watch.WaitWritable(milliseconds(30));
    while (writable == 1 && std::chrono::steady_clock::now() < limit) {
        loop.run_one_for(milliseconds(100));
    }
    EXPECT_EQ(writable, 2);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, milliseconds(30));
    loop.run_for(milliseconds(50));
    EXPECT_EQ(writable, 2) << "one call per wait";
    watch.Stop();
}

}  // namespace
