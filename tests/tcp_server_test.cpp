#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <string>

#include "TCPServer.h"
#include "support/Loopback.h"
#include "support/StdoutCapture.h"
#include "support/TCPServerRun.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);
constexpr const char* kServerStart =
    "TCP Server created.\n"
    "TCP Socket Bound.\n"
    "TCP Socket waiting for incoming connections...\n";
constexpr const char* kReply = "Your message has been received client\n";

// One connection, one message, one answer; then both of the server's sockets are closed, each
// once. Assertions wait until standard output is back, so that their messages are seen.
TEST(TCPServer, ServesOnePeerThenClosesBothSockets) {
    const struct {
        const char* name;
        std::function<void(Descriptor&)> peer;  ///< what the peer does once connected
        const char* received;                   ///< text printed below the heading
        const char* length;                     ///< the receive call's result
    } cases[] = {
        {"message", [](Descriptor& peer) { send(peer.Get(), "hello server", 12, 0); },
         "hello server", "12"},
        {"NUL inside", [](Descriptor& peer) { send(peer.Get(), "abc\0def", 7, 0); }, "abc", "7"},
        {"closes without sending", [](Descriptor& peer) { peer.Close(); }, "", "0"},
        // The receive fails, and the answer goes to a reset connection: no SIGPIPE may end us.
        {"resets", [](Descriptor& peer) { peer.Reset(); }, "", "-1"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::uint16_t port = LoopbackPort::Free(SOCK_STREAM);
        StdoutCapture capture;
        auto server = std::make_unique<TCPServer>(port, "127.0.0.1");
        TCPServerRun run(*server, port, capture, kWait);
        int error = 0;
        Descriptor peer = Connect(port, error);
        const std::uint16_t peerPort = LoopbackPort::Of(peer.Get());
        test.peer(peer);
        const int status = run.Result(kWait);
        if (status == -1) {
            FAIL() << "socket_bind did not return; output:\n" << capture.Finish();
        }
        // The server closed the accepted connection: a peer still open reads the answer, then
        // the end.
        const bool peerOpen = peer.Get() >= 0;
        const auto answer = peerOpen ? ReadToEnd(peer.Get(), kWait) : std::nullopt;

        // Descriptors opened now take the numbers the server freed; destroying the server must
        // leave them open.
        const Descriptor first = NewSocket(SOCK_STREAM);
        const Descriptor second = NewSocket(SOCK_STREAM);
        server.reset();
        const bool bothOpen =
            fcntl(first.Get(), F_GETFD) != -1 && fcntl(second.Get(), F_GETFD) != -1;
        int refused = 0;
        Connect(port, refused);

        const std::string output = capture.Finish();
        EXPECT_TRUE(run.Waiting());
        EXPECT_EQ(error, 0);
        EXPECT_EQ(status, SOCKET_OK);
        if (peerOpen) {
            EXPECT_EQ(answer, std::optional<std::string>(kReply));
        }
        EXPECT_TRUE(bothOpen) << "a descriptor was closed twice";
        EXPECT_EQ(refused, ECONNREFUSED) << "the listening socket is still open";
        EXPECT_EQ(output, std::string(kServerStart) + "Connection accepted from IP address " +
                              "127.0.0.1 on port " + std::to_string(peerPort) +
                              "\nIncoming message is:\n" + test.received +
                              "\nMessage length was: " + test.length + "\n");
    }
}

}  // namespace
