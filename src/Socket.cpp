#include "Socket.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "SocketPlatform.h"

Socket::Socket(SocketType type) {
    descriptor = ::socket(AF_INET, type, 0);
    if (descriptor == -1) {
        throw std::runtime_error("Could not create socket");
    }
    SocketPlatform::DisableSigpipe(descriptor);
    address.sin_family = AF_INET;
}

Socket::~Socket() {
    close_descriptor();
}

Socket::Socket(Socket&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)), address(other.address) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close_descriptor();
        descriptor = std::exchange(other.descriptor, -1);
        address = other.address;
    }
    return *this;
}

void Socket::set_port(std::uint16_t port) {
    address.sin_port = htons(port);
}

int Socket::set_address(const std::string& text) {
    return inet_pton(AF_INET, text.c_str(), &address.sin_addr);
}

void Socket::close_descriptor() {
    if (descriptor >= 0) {
        ::close(std::exchange(descriptor, -1));
    }
}
