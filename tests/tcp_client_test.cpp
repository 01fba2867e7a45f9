#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TCPClient.h"
#include "TCPServer.h"
#include "support/Loopback.h"
#include "support/ReceivedText.h"
#include "support/StdoutCapture.h"
#include "support/TCPServerRun.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);
constexpr const char* kConnected = "TCP client created.\nConnecting\nconnected\n";

/// A client whose descriptor a test can watch.
class WatchedClient : public TCPClient {
public:
    using TCPClient::TCPClient;
    int Descriptor() const { return descriptor; }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

/// Whether `lines` is `first` and `second` interleaved, each keeping its own order: what two
/// threads printing at once give.
bool Interleaves(const std::vector<std::string>& lines, const std::vector<std::string>& first,
                 const std::vector<std::string>& second) {
    std::size_t a = 0;
    std::size_t b = 0;
    for (const auto& line : lines) {
        if (a < first.size() && line == first[a]) {
            ++a;
        } else if (b < second.size() && line == second[b]) {
            ++b;
        } else {
            return false;
        }
    }
    return a == first.size() && b == second.size();
}

static_assert(!std::is_copy_constructible_v<TCPClient> && !std::is_copy_assignable_v<TCPClient>);
static_assert(std::is_move_constructible_v<TCPClient> && std::is_move_assignable_v<TCPClient>);
static_assert(!std::is_copy_constructible_v<TCPServer> && std::is_move_constructible_v<TCPServer>);

TEST(TCPClient, OneMessageEachWayWithTCPServer) {
    const std::uint16_t port = LoopbackPort::Free(SOCK_STREAM);
    StdoutCapture capture;
    TCPServer server(port, "127.0.0.1");
    TCPServerRun run(server, port, capture, kWait);
    WatchedClient client(port, "127.0.0.1");
    const int connected = client.make_connection();
    const int sent = connected == SOCKET_OK ? client.send_message("hello server") : -1;
    const int served = run.Result(kWait);
    const std::uint16_t clientPort = LoopbackPort::Of(client.Descriptor());
    const std::string output = capture.Finish();

    EXPECT_EQ(connected, SOCKET_OK);
    EXPECT_EQ(sent, SOCKET_OK);
    EXPECT_EQ(served, SOCKET_OK);
    const std::vector<std::string> start = {"TCP Server created.", "TCP Socket Bound.",
                                            "TCP Socket waiting for incoming connections...",
                                            "TCP client created.", "Connecting"};
    // The reply ends in a newline of its own, so an empty line follows it.
    const std::vector<std::string> clientLines = {"connected", "Data sent",
                                                  "Your message has been received client", ""};
    const std::vector<std::string> serverLines = {
        "Connection accepted from IP address 127.0.0.1 on port " + std::to_string(clientPort),
        "Incoming message is:", "hello server", "Message length was: 12"};
    const std::vector<std::string> lines = Lines(output);
    ASSERT_GE(lines.size(), start.size()) << output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + start.size()), start);
    EXPECT_TRUE(Interleaves({lines.begin() + start.size(), lines.end()}, clientLines, serverLines))
        << output;
}

// The answer is in the socket before the client asks; what is printed of it is cut at the
// first NUL and at 2000 bytes.
TEST(TCPClient, PrintsTheAnswerUpToNulAnd2000Bytes) {
    for (const ReceivedTextCase& test : ReceivedTextCases(2000)) {
        SCOPED_TRACE(test.name);
        const Descriptor listener = Listener();
        StdoutCapture capture;
        WatchedClient client(LoopbackPort::Of(listener.Get()), "127.0.0.1");
        const int connected = client.make_connection();
        const Descriptor peer(accept(listener.Get(), nullptr, nullptr));
        send(peer.Get(), test.sent.data(), test.sent.size(), 0);
        WaitReadable(client.Descriptor(), kWait);
        const int status = client.send_message("ping");
        const std::string output = capture.Finish();
        EXPECT_EQ(connected, SOCKET_OK);
        EXPECT_EQ(status, SOCKET_OK);
        EXPECT_EQ(output, std::string(kConnected) + "Data sent\n" + test.printed + "\n");
    }
}

TEST(TCPClient, PeerClosesWithoutAnswering) {
    const Descriptor listener = Listener();
    StdoutCapture capture;
    TCPClient client(LoopbackPort::Of(listener.Get()), "127.0.0.1");
    const int connected = client.make_connection();
    // The peer reads the message, then closes: the client's wait for an answer ends with 0 bytes.
    auto peer = std::async(std::launch::async, [&listener] {
        Descriptor connection(accept(listener.Get(), nullptr, nullptr));
        char buffer[64];
        return WaitReadable(connection.Get(), kWait) ? recv(connection.Get(), buffer, 64, 0) : -1;
    });
    const int status = client.send_message("hello?");
    const ssize_t peerRead = peer.get();
    const std::string output = capture.Finish();
    EXPECT_EQ(connected, SOCKET_OK);
    EXPECT_EQ(peerRead, 6);
    EXPECT_EQ(status, SOCKET_OK);
    EXPECT_EQ(output, std::string(kConnected) + "Data sent\n\n");
}

// The first send after a reset fails with ECONNRESET, the next one with EPIPE, which raises
// SIGPIPE unless the send asks not to: both must be plain failed sends.
TEST(TCPClient, SendAfterPeerResetFailsWithoutEndingTheProcess) {
    const Descriptor listener = Listener();
    StdoutCapture capture;
    WatchedClient client(LoopbackPort::Of(listener.Get()), "127.0.0.1");
    const int connected = client.make_connection();
    Descriptor(accept(listener.Get(), nullptr, nullptr)).Reset();
    const bool resetSeen = WaitReadable(client.Descriptor(), kWait);
    const int first = client.send_message("one");
    const int second = client.send_message("two");
    const std::string output = capture.Finish();
    EXPECT_EQ(connected, SOCKET_OK);
    EXPECT_TRUE(resetSeen);
    EXPECT_EQ(first, SOCKET_SEND_ERROR);
    EXPECT_EQ(second, SOCKET_SEND_ERROR);
    EXPECT_EQ(output, std::string(kConnected) + "Send failed\nSend failed\n");
}

void IgnoreSignal(int) {}

// A send that a signal interrupts returns what it had sent so far (or fails with EINTR): the
// rest must still go out, and only then is the message reported as sent.
TEST(TCPClient, InterruptedSendsStillDeliverTheWholeMessage) {
    struct sigaction interrupting {};
    interrupting.sa_handler = IgnoreSignal;  // no SA_RESTART: blocked calls return early
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &interrupting, &previous), 0);

    const Descriptor listener = Listener();
    StdoutCapture capture;
    TCPClient client(LoopbackPort::Of(listener.Get()), "127.0.0.1");
    const int connected = client.make_connection();
    const Descriptor peer(accept(listener.Get(), nullptr, nullptr));
    // Far more than the socket buffers hold, so the sender blocks until the peer reads.
    std::string message(std::size_t{16} * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<char>('a' + i % 26);
    }
    std::atomic<int> status{-1};
    std::thread sender([&] { status = client.send_message(message); });

    // Interrupt the sender before every read, so that its send is cut short again and again.
    std::string received;
    std::vector<char> buffer(std::size_t{64} * 1024);
    while (received.size() < message.size()) {
        pthread_kill(sender.native_handle(), SIGUSR1);
        if (!WaitReadable(peer.Get(), kWait)) {
            break;
        }
        const ssize_t count = recv(peer.Get(), buffer.data(), buffer.size(), 0);
        if (count <= 0) {
            break;
        }
        received.append(buffer.data(), static_cast<std::size_t>(count));
    }
    if (received.size() < message.size()) {
        shutdown(peer.Get(), SHUT_RDWR);  // a stuck sender fails instead of blocking the test
    }
    send(peer.Get(), "done", 4, MSG_NOSIGNAL);
    sender.join();
    const std::string output = capture.Finish();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(connected, SOCKET_OK);
    EXPECT_TRUE(received == message) << received.size() << " of " << message.size() << " bytes";
    EXPECT_EQ(status, SOCKET_OK);
    EXPECT_EQ(output, std::string(kConnected) + "Data sent\ndone\n");
}

}  // namespace
