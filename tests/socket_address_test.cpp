#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "TCPClient.h"
#include "TCPServer.h"
#include "UDPClient.h"
#include "UDPServer.h"
#include "platform/SocketPlatform.h"
#include "support/Loopback.h"
#include "support/StdoutCapture.h"

// An address that is not dotted IPv4 must fail the step that would use it, before any system
// call could bind every interface or reach this host through 0.0.0.0.

namespace {

/// A socket class whose descriptor a test can watch.
template <class Base>
class Watched : public Base {
public:
    using Base::Base;
    int Descriptor() const { return this->descriptor; }
};

/// What one class did with a rejected address: its result, its output, and the local port
/// of its socket afterwards (0: never bound, never connected).
struct StepOutcome {
    int result;
    std::string output;
    std::uint16_t localPort;
};

using Step = std::function<StepOutcome(std::uint16_t port, const std::string& address)>;

template <class Class, class Call>
Step StepOf(Call call) {
    return [call](std::uint16_t port, const std::string& address) {
        StdoutCapture capture;
        Watched<Class> socket(port, address);
        const int result = call(socket);
        const std::uint16_t localPort = LoopbackPort::Of(socket.Descriptor());
        return StepOutcome{result, capture.Finish(), localPort};
    };
}

struct ClassCase {
    const char* name;
    int socketType;
    Step step;
    int failure;
    const char* lines;
};

const ClassCase kClasses[] = {
    {"UDPServer", SOCK_DGRAM, StepOf<UDPServer>([](UDPServer& s) { return s.socket_bind(); }),
     SOCKET_BIND_ERROR, "UDP Server created.\nUDP Bind error.\n"},
    {"TCPServer", SOCK_STREAM, StepOf<TCPServer>([](TCPServer& s) { return s.socket_bind(); }),
     SOCKET_BIND_ERROR, "TCP Server created.\nTCP Socket Bind error.\n"},
    {"TCPClient", SOCK_STREAM, StepOf<TCPClient>([](TCPClient& s) { return s.make_connection(); }),
     SOCKET_CONNECT_ERROR, "TCP client created.\nConnecting\nConnection error\n"},
    {"UDPClient", SOCK_DGRAM, StepOf<UDPClient>([](UDPClient& s) {
         errno = 0;
         const bool refused = s.send_message("x") == -1 && errno == EDESTADDRREQ &&
                              SocketPlatform::IsNoDestination(SocketPlatform::LastError());
         return refused ? -1 : 0;
     }),
     -1, "UDP Client created.\nSend failed\n"},
};

const char* const kRejected[] = {"localhost", "", "127.0.0.1 ", "256.0.0.1", "::1", "127.1"};

TEST(SocketAddress, TextThatIsNotDottedIPv4FailsItsStepWithoutTheNetwork) {
    for (const ClassCase& entry : kClasses) {
        for (const char* address : kRejected) {
            SCOPED_TRACE(std::string(entry.name) + " with \"" + address + "\"");
            // A peer on the loopback port: any bind there fails, any connection or datagram
            // to 0.0.0.0 would reach it.
            Descriptor peer =
                entry.socketType == SOCK_STREAM ? Listener() : BoundSocket(SOCK_DGRAM);
            const std::uint16_t port = LoopbackPort::Of(peer.Get());
            const StepOutcome outcome = entry.step(port, address);
            EXPECT_EQ(outcome.result, entry.failure);
            EXPECT_EQ(outcome.output, std::string(entry.lines) + "Not a dotted IPv4 address: \"" +
                                          address + "\"\n");
            EXPECT_EQ(outcome.localPort, 0);
            // Loopback delivery happens within the send or connect call: nothing is pending.
            EXPECT_FALSE(WaitReadable(peer.Get(), std::chrono::milliseconds(0)));
        }
    }
}

TEST(SocketAddress, DottedIPv4StillReachesThePeer) {
    Descriptor peer = BoundSocket(SOCK_DGRAM);
    StdoutCapture capture;
    UDPClient client(LoopbackPort::Of(peer.Get()), "127.0.0.1");
    EXPECT_EQ(client.send_message("x"), 1);
    capture.Finish();
    EXPECT_TRUE(WaitReadable(peer.Get(), std::chrono::milliseconds(0)));
}

}  // namespace
