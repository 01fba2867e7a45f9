#include "TCPClient.h"

#include "base/RetryInterrupted.h"
#include "platform/SocketPlatform.h"

TCPClient::TCPClient(std::uint16_t port, const std::string& address) : Socket(STREAM) {
    set_address(address);
    set_port(port);
    print_line("TCP client created.");
}

int TCPClient::make_connection() {
    print_line("Connecting");
    if (!address_usable("Connection error")) {
        return SOCKET_CONNECT_ERROR;
    }
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0) {
        print_line("Connection error");
        return SOCKET_CONNECT_ERROR;
    }
    print_line("connected");
    return SOCKET_OK;
}

int TCPClient::send_message(const std::string& message) {
    if (!send_all(descriptor, message.data(), message.size())) {
        print_line("Send failed");
        return SOCKET_SEND_ERROR;
    }
    print_line("Data sent");
    char reply[corvane::kStreamReplyBufferSize];
    // A signal is no failure of the peer.
    const ssize_t count = RetryInterrupted(
        [&] { return ::recv(descriptor, reply, sizeof(reply), 0); }, SocketPlatform::Interrupted);
    // Only -1 is a failure: a count of 0, the peer having closed its side, goes on to the print
    // and returns SOCKET_OK.
    if (count == -1) {
        print_line("Receive Failed");
        return SOCKET_RECEIVE_ERROR;
    }
    print_line(received_text(reply, count));
    return SOCKET_OK;
}
