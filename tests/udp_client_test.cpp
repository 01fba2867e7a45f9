#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <string>

#include "UDPClient.h"
#include "devkit/DatagramReceiver.h"
#include "platform/SocketPlatform.h"
#include "support/Loopback.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(5000);

/// Waits until the socket reports an error (a refusal), without reading it.
bool WaitForError(int descriptor, milliseconds limit) {
    // No events are requested because poll reports POLLERR regardless; asking for POLLOUT would
    // end the wait at once on a writable socket.
    pollfd entry{descriptor, 0, 0};
    return poll(&entry, 1, static_cast<int>(limit.count())) > 0 && (entry.revents & POLLERR);
}

TEST(UDPClient, DeliveredDatagramReportsNoRefusal) {
    DatagramReceiver receiver(0);
    UDPClient client(receiver.Port(), "127.0.0.1");
    const std::string text = "{\n    \"a\": \"b\"\n}";
    EXPECT_EQ(client.send_message(text), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(receiver.Receive(kWait), text);
    EXPECT_EQ(client.take_send_refusals(), 0);
    EXPECT_EQ(client.send_error(), 0);
}

TEST(UDPClient, DatagramSentWhileARefusalWaitsIsNotLost) {
    const std::uint16_t port = LoopbackPort::Free(SOCK_DGRAM);
    UDPClient client(port, "127.0.0.1");
    client.send_message("to nobody");
    ASSERT_TRUE(WaitForError(client.native_handle(), kWait));
    DatagramReceiver receiver(port);  // the listener comes while the refusal still waits
    EXPECT_EQ(client.send_message("second"), 6);
    EXPECT_EQ(receiver.Receive(kWait), "second");
    EXPECT_EQ(client.send_error(), 0);
    // Taking the count also resets it, so the second call gives 0.
    EXPECT_EQ(client.take_send_refusals(), 1);
    EXPECT_EQ(client.take_send_refusals(), 0);
}

// A refusal taken off the socket is told once, and no later send finds it again.
TEST(UDPClient, ARefusalTakenOffTheSocketIsGoneFromIt) {
    const std::uint16_t port = LoopbackPort::Free(SOCK_DGRAM);
    UDPClient client(port, "127.0.0.1");
    EXPECT_EQ(SocketPlatform::TakeWaitingError(client.native_handle()), 0) << "none before a send";
    client.send_message("to nobody");
    ASSERT_TRUE(WaitForError(client.native_handle(), kWait));
    EXPECT_TRUE(
        SocketPlatform::IsRefused(SocketPlatform::TakeWaitingError(client.native_handle())));
    EXPECT_EQ(SocketPlatform::TakeWaitingError(client.native_handle()), 0);
    DatagramReceiver receiver(port);
    EXPECT_EQ(client.send_message("second"), 6);
    EXPECT_EQ(receiver.Receive(kWait), "second");
    EXPECT_EQ(client.take_send_refusals(), 0);
}

TEST(UDPClient, SendThatFailsGivesTheErrorAndIsNotARefusal) {
    DatagramReceiver receiver(0);
    UDPClient client(receiver.Port(), "127.0.0.1");
    // An IPv4 packet holds at most 65535 bytes; less 20 for the IP header and 8 for UDP, 65507
    // remain.
    EXPECT_EQ(client.send_message(std::string(65508, 'x')), -1);
    EXPECT_EQ(client.send_error(), EMSGSIZE);
    EXPECT_EQ(client.take_send_refusals(), 0);
    EXPECT_EQ(client.send_message(std::string(65507, 'x')), 65507) << "the largest that fits";
    EXPECT_EQ(client.send_error(), 0);
}

}  // namespace
