#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <asio/error.hpp>
#include <asio/io_context.hpp>

#include "platform/SocketPlatform.h"
#include "remote/DatagramWatch.h"

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>

#include "UDPClient.h"
#include "devkit/LoopbackPort.h"
#endif

namespace {

using Outcome = DatagramWatch::Outcome;

/// How a receive on the companion's socket ends, and what the watch makes of it.
struct Ending {
    const char* name;
    asio::error_code error;
    Outcome outcome;
};

asio::error_code SystemError(int value) {
    return {value, asio::system_category()};
}

/// A send's error, and whether the send waits for the socket instead of failing.
struct SendError {
    const char* name;
    int error;
    bool waits;
};

void ExpectWaits(const std::vector<SendError>& errors) {
    for (const SendError& send : errors) {
        SCOPED_TRACE(send.name);
        EXPECT_EQ(SocketPlatform::WouldBlock(send.error), send.waits);
    }
}

void ExpectOutcomes(const std::vector<Ending>& endings) {
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        EXPECT_EQ(DatagramWatch::Classify(ending.error), ending.outcome);
    }
}

TEST(DatagramWatch, HowAReceiveEndsOnEveryPlatform) {
    ExpectOutcomes({
        {"a datagram came", {}, Outcome::DatagramCame},
        {"a datagram longer than the buffer", asio::error::message_size, Outcome::DatagramCame},
        {"cancelled", asio::error::operation_aborted, Outcome::Stopped},
        {"refused", asio::error::connection_refused, Outcome::Refused},
        {"not a socket", asio::error::not_socket, Outcome::Failed},
        {"closed descriptor", asio::error::bad_descriptor, Outcome::Failed},
        {"end of a stream, not a system error", asio::error::eof, Outcome::Other},
        {"an administratively prohibited destination", asio::error::host_unreachable,
         Outcome::Other},
        {"no route", asio::error::network_unreachable, Outcome::Other},
        {"not connected", asio::error::not_connected, Outcome::Other},
    });
}

// The platform's own numbers, as its documentation gives them.
#ifdef _WIN32
TEST(DatagramWatch, HowAReceiveEndsOnWindows) {
    ExpectOutcomes({
        // Windows: recv fails with WSAECONNRESET after an ICMP "port unreachable"; an
        // overlapped receive ends with ERROR_PORT_UNREACHABLE, which Asio passes on as
        // WSAECONNREFUSED.
        {"WSAECONNRESET", SystemError(10054), Outcome::Refused},
        {"ERROR_PORT_UNREACHABLE", SystemError(1234), Outcome::Refused},
        {"WSAECONNREFUSED", SystemError(10061), Outcome::Refused},
        // Wine ends an overlapped receive with ERROR_CONNECTION_REFUSED.
        {"ERROR_CONNECTION_REFUSED", SystemError(1225), Outcome::Refused},
        {"WSAEMSGSIZE", SystemError(10040), Outcome::DatagramCame},
        {"WSAENOBUFS", SystemError(10055), Outcome::Other},
        {"WSAEHOSTUNREACH", SystemError(10065), Outcome::Other},
        {"WSAENOTSOCK", SystemError(10038), Outcome::Failed},
    });
}

TEST(DatagramWatch, WhichEndingsLeaveTheReceiveDeafOnWindows) {
    // Wine ends a receive once, whatever ICMP message ended it; Windows' own refusal and the
    // errors no ICMP message brings leave it hearing.
    const struct {
        const char* name;
        int error;
        bool deaf;
    } cases[] = {
        {"ERROR_CONNECTION_REFUSED (Wine's refusal)", 1225, true},
        {"ERROR_NETWORK_UNREACHABLE", 1231, true},
        {"ERROR_HOST_UNREACHABLE (administratively prohibited)", 1232, true},
        {"ERROR_PROTOCOL_UNREACHABLE", 1233, true},
        {"ERROR_PORT_UNREACHABLE (Windows' refusal)", 1234, false},
        {"WSAECONNREFUSED", 10061, false},
        {"WSAECONNRESET", 10054, false},
        {"WSAENOTCONN", 10057, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(SocketPlatform::ReceiveDeafAfter(test.error), test.deaf);
    }
}

TEST(DatagramWatch, WhichSendErrorsWaitForTheSocketOnWindows) {
    ExpectWaits({
        {"WSAEWOULDBLOCK", 10035, true},
        {"WSAENOBUFS", 10055, true},
        {"WSAECONNRESET", 10054, false},
        {"WSAEMSGSIZE", 10040, false},
    });
}
#else
TEST(DatagramWatch, WhichSendErrorsWaitForTheSocketOnPosixSystems) {
    ExpectWaits({
        {"EAGAIN", EAGAIN, true},
        {"EWOULDBLOCK", EWOULDBLOCK, true},
        {"ENOBUFS: macOS's full interface queue", ENOBUFS, true},
        {"ECONNREFUSED", ECONNREFUSED, false},
        {"EMSGSIZE", EMSGSIZE, false},
    });
}

TEST(DatagramWatch, HowAReceiveEndsOnPosixSystems) {
    ExpectOutcomes({
        {"ECONNREFUSED", SystemError(ECONNREFUSED), Outcome::Refused},
        {"ECONNRESET says nothing of a datagram", SystemError(ECONNRESET), Outcome::Other},
        {"EMSGSIZE", SystemError(EMSGSIZE), Outcome::DatagramCame},
        {"ENOBUFS", SystemError(ENOBUFS), Outcome::Other},
        {"EHOSTUNREACH: ICMP administratively prohibited", SystemError(EHOSTUNREACH),
         Outcome::Other},
        {"EACCES", SystemError(EACCES), Outcome::Other},
        {"ENOTSOCK", SystemError(ENOTSOCK), Outcome::Failed},
        {"EBADF", SystemError(EBADF), Outcome::Failed},
    });
}

// A refusal waiting on the socket is taken at once, outside any turn of the loop, for its owner
// to carry out; the receive, still pending, does not tell it again. Once the watch has stopped
// nothing is taken: the next send finds the refusal.
TEST(DatagramWatch, TakesARefusalWaitingOnTheSocketOnce) {
    UDPClient client(LoopbackPort::Free(SOCK_DGRAM), "127.0.0.1");
    const auto refuse = [&client] {
        client.send_message("to nobody");
        pollfd entry{client.native_handle(), 0, 0};
        return poll(&entry, 1, 5000) > 0 && (entry.revents & POLLERR) != 0;
    };
    int told = 0;
    asio::io_context loop;
    DatagramWatch watch(client.native_handle(), {[&](int) { ++told; }, nullptr, nullptr});
    watch.Start(loop);
    EXPECT_FALSE(watch.TakeRefusal()) << "nothing waits yet";
    ASSERT_TRUE(refuse());
    EXPECT_TRUE(watch.TakeRefusal());
    EXPECT_FALSE(watch.TakeRefusal());
    loop.poll();  // a refusal still on the socket would end the receive now
    EXPECT_EQ(told, 0) << "taken, not told again";
    EXPECT_TRUE(watch.Hears());
    watch.Stop();

    ASSERT_TRUE(refuse());
    EXPECT_FALSE(watch.TakeRefusal()) << "taken after the watch stopped";
    EXPECT_EQ(client.send_message("again"), 5);
    EXPECT_EQ(client.take_send_refusals(), 1);
}
#endif

// An unconnected stream socket ends every receive at once with "not connected", as a socket
// that keeps reporting an error would: the watch goes on receiving, paced, and still hears.
TEST(DatagramWatch, AnErrorThatRepeatsIsReceivedAgainWithoutSpinning) {
    const SocketHandle stream = SocketPlatform::Open(SOCK_STREAM);
    ASSERT_NE(stream, kNoSocket);
    int deaf = 0;
    asio::io_context loop;
    DatagramWatch watch(stream, {nullptr, [&] { ++deaf; }, nullptr});
    watch.Start(loop);
    // One receive every 50 ms at most after the first two: about 10 in half a second.
    const std::size_t handlers = loop.run_for(std::chrono::milliseconds(500));
    EXPECT_GE(handlers, 3u) << "the receive was made again after its error";
    EXPECT_LE(handlers, 40u) << "an error that repeats must not spin the loop";
    EXPECT_TRUE(watch.Hears());
    EXPECT_EQ(deaf, 0);
    watch.Stop();
    SocketPlatform::Close(stream);
}

/// A descriptor that cannot be watched as a socket, and the call that makes it.
struct Unwatchable {
    const char* name;
    std::function<SocketHandle()> make;
    std::function<void(SocketHandle)> release;
};

TEST(DatagramWatch, AReceiveThatCannotGoOnSaysOnceThatItHearsNothing) {
    const Unwatchable cases[] = {
        {"a closed socket",
         [] {
             const SocketHandle closed = SocketPlatform::Open(SOCK_DGRAM);
             SocketPlatform::Close(closed);
             return closed;
         },
         [](SocketHandle) {}},
#ifndef _WIN32
        {"a pipe",
         [] {
             int ends[2] = {-1, -1};
             if (pipe(ends) == 0) {
                 close(ends[1]);
             }
             return ends[0];
         },
         [](SocketHandle end) { close(end); }},
#endif
    };
    for (const Unwatchable& descriptor : cases) {
        SCOPED_TRACE(descriptor.name);
        const SocketHandle handle = descriptor.make();
        int deaf = 0;
        asio::io_context loop;
        DatagramWatch watch(handle, {nullptr, [&] { ++deaf; }, nullptr});
        watch.Start(loop);
        loop.run_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(watch.Hears());
        EXPECT_EQ(deaf, 1);
        watch.Stop();
        descriptor.release(handle);
    }
}

}  // namespace
