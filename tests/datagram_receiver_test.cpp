/*
 * Checks what ends a burst of loopback datagrams: silence, or the count asked for. The tests let
 * the receiver find its own port and send all three datagrams before receiving, so these already
 * wait when the burst starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "UDPClient.h"
#include "devkit/DatagramReceiver.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(DatagramReceiver, ReceiveBurstTakesWhatCameAndStopsWhenIdle) {
    const struct {
        const char* name;
        microseconds nap;
    } cases[] = {{"waiting on the socket", microseconds(0)}, {"napping", microseconds(1000)}};
    for (const auto& mode : cases) {
        SCOPED_TRACE(mode.name);
        DatagramReceiver receiver(0, 1 << 20);
        UDPClient client(receiver.Port(), "127.0.0.1");
        for (const char* text : {"one", "two", "three"}) {
            client.send_message(text);
        }
        std::vector<std::string> received;
        const auto start = std::chrono::steady_clock::now();
        // Five are asked for and three come, so the 200 ms idle wait has to end the burst, in both
        // ways of waiting. The check against 150 ms leaves slack for coarse timers.
        const std::size_t count = receiver.ReceiveBurst(
            5, milliseconds(200),
            [&](std::string_view datagram) { received.emplace_back(datagram); }, mode.nap);
        EXPECT_EQ(count, 3U);
        EXPECT_EQ(received, (std::vector<std::string>{"one", "two", "three"}));
        EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(150));  // waited for more
    }
}

TEST(DatagramReceiver, ReceiveBurstStopsAtTheCount) {
    DatagramReceiver receiver(0, 1 << 20);
    UDPClient client(receiver.Port(), "127.0.0.1");
    for (const char* text : {"a", "b", "c"}) {
        client.send_message(text);
    }
    std::size_t seen = 0;
    // Stopping at two must not lose the third: the Receive after it still gets "c".
    EXPECT_EQ(receiver.ReceiveBurst(2, milliseconds(5000), [&](std::string_view) { ++seen; }), 2U);
    EXPECT_EQ(seen, 2U);
    EXPECT_EQ(receiver.Receive(milliseconds(5000)), "c");
}

}  // namespace
