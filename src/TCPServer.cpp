/*
 * Serves a single stream client from start to end in the calling thread. socket_bind binds,
 * listens and blocks in accept, then hands the connection to serve, which receives once and
 * replies. Afterwards both the accepted socket and the listening one are closed.
 */
#include "TCPServer.h"

#include "platform/SocketPlatform.h"

namespace {

constexpr int kBacklog = 3;
// Goes out without its terminating null: serve passes sizeof(kReply) - 1.
constexpr char kReply[] = "Your message has been received client\n";

}  // namespace

TCPServer::TCPServer(std::uint16_t port, const std::string& address) : Socket(STREAM) {
    set_port(port);
    set_address(address);
    print_line("TCP Server created.");
}

int TCPServer::socket_bind() {
    if (bind_reporting("TCP Socket Bound.", "TCP Socket Bind error.") != SOCKET_OK) {
        return SOCKET_BIND_ERROR;
    }
    ::listen(descriptor, kBacklog);
    print_line("TCP Socket waiting for incoming connections...");
    sockaddr_in peer{};
    // accept reads this as the room in peer and overwrites it with the size of the peer's address.
    socklen_t length = sizeof(peer);
    const SocketHandle connection =
        ::accept(descriptor, reinterpret_cast<sockaddr*>(&peer), &length);
    if (connection == kNoSocket) {
        print_line("TCP Socket accept error");
        return SOCKET_ACCEPT_ERROR;
    }
    // Has to come before serve answers, since the peer may be gone by then and the write would
    // raise SIGPIPE where the option sits on the descriptor.
    SocketPlatform::DisableSigpipe(connection);
    print_line("Connection accepted from IP address " + address_text(peer) + " on port " +
               std::to_string(ntohs(peer.sin_port)));
    serve(connection);
    SocketPlatform::Close(connection);
    close_descriptor();
    return SOCKET_OK;
}

void TCPServer::serve(SocketHandle connection) {
    char message[corvane::kStreamMessageBufferSize];
    const ssize_t count = ::recv(connection, message, sizeof(message), 0);
    print_line("Incoming message is:\n" + received_text(message, count));
    print_line("Message length was: " + std::to_string(count));
    // The answer goes out whatever the receive gave; a peer gone meanwhile is no error here.
    send_all(connection, kReply, sizeof(kReply) - 1);
}
