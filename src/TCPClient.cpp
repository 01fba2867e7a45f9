#include "TCPClient.h"

#include <cerrno>

#include "CorvaneConfig.h"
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
    ssize_t count = -1;
    do {
        count = ::recv(descriptor, reply, sizeof(reply), 0);
    } while (count == -1 &&
             SocketPlatform::LastError() == EINTR);  // a signal is no failure of the peer
    if (count == -1) {
        print_line("Receive Failed");
        return SOCKET_RECEIVE_ERROR;
    }
    print_line(received_text(reply, count));
    return SOCKET_OK;
}
