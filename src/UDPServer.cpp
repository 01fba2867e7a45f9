#include "UDPServer.h"

UDPServer::UDPServer(std::uint16_t port, const std::string& address) : Socket(DATAGRAM) {
    set_port(port);
    set_address(address);
    print_line("UDP Server created.");
}

int UDPServer::socket_bind() {
    return bind_reporting("UDP Socket Bound.", "UDP Bind error.");
}

void UDPServer::listen() {
    listen([](const std::string& sender, const std::string& text) {
        return "Received packet from " + sender + "\n" + text;
    });
}

void UDPServer::listen(const DatagramFormat& format) {
    print_line("Waiting for data...");
    char buffer[corvane::kDatagramBufferSize];
    for (;;) {
        sockaddr_in sender{};
        socklen_t length = sizeof(sender);
        const ssize_t count = ::recvfrom(descriptor, buffer, sizeof(buffer), 0,
                                         reinterpret_cast<sockaddr*>(&sender), &length);
        if (count < 0) {
            // No datagram came with the failure, so there is no sender or data to print.
            print_line("Receive Data error.");
            continue;
        }
        print_line(format(address_text(sender) + ":" + std::to_string(ntohs(sender.sin_port)),
                          received_text(buffer, count)));
    }
}
