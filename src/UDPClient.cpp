#include "UDPClient.h"

#include <cerrno>

UDPClient::UDPClient(std::uint16_t port, const std::string& address) : Socket(DATAGRAM) {
    set_address(address);
    set_port(port);
    print_line("UDP Client created.");
}

ssize_t UDPClient::send_message(const std::string& message) {
    if (!address_usable("Send failed")) {
        errno = EDESTADDRREQ;
        return -1;
    }
    return ::sendto(descriptor, message.data(), message.size(), 0,
                    reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}
