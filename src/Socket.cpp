#include "Socket.h"

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "base/RetryInterrupted.h"
#include "platform/SocketPlatform.h"

Socket::Socket(SocketType type) {
    descriptor = SocketPlatform::Open(type);
    if (descriptor == kNoSocket) {
        throw std::runtime_error("Could not create socket");
    }
    SocketPlatform::DisableSigpipe(descriptor);
    address.sin_family = AF_INET;
}

Socket::~Socket() {
    close_descriptor();
}

// The source is left with kNoSocket, so its destructor closes nothing.
Socket::Socket(Socket&& other) noexcept
    : descriptor(std::exchange(other.descriptor, kNoSocket)),
      address(other.address),
      rejectedAddress(std::move(other.rejectedAddress)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Moving an object onto itself would otherwise close the very descriptor it should keep.
    if (this != &other) {
        close_descriptor();
        descriptor = std::exchange(other.descriptor, kNoSocket);
        address = other.address;
        rejectedAddress = std::move(other.rejectedAddress);
    }
    return *this;
}

void Socket::set_port(std::uint16_t port) {
    address.sin_port = htons(port);
}

int Socket::set_address(const std::string& text) {
    const int result = inet_pton(AF_INET, text.c_str(), &address.sin_addr);
    if (result == 1) {
        // A good address also clears an earlier rejection, so the socket becomes usable again.
        rejectedAddress.reset();
    } else {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        rejectedAddress = text;
    }
    return result;
}

bool Socket::address_usable(const std::string& errorLine) const {
    if (!rejectedAddress) {
        return true;
    }
    print_line(errorLine);
    print_line("Not a dotted IPv4 address: \"" + *rejectedAddress + "\"");
    return false;
}

bool Socket::send_all(SocketHandle connection, const char* data, std::size_t size) {
    const int flags = SocketPlatform::SendFlags();
    // If send takes 600 of 1000 bytes, the next round starts at byte 600 with 400 left. A size of
    // 0 succeeds without sending.
    while (size > 0) {
        const ssize_t sent = RetryInterrupted([&] { return ::send(connection, data, size, flags); },
                                              SocketPlatform::Interrupted);
        if (sent < 0) {
            // Part of the data may already have gone out, so a failure does not mean the peer got
            // nothing.
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void Socket::close_descriptor() {
    if (descriptor != kNoSocket) {
        // The member is reset before the close, so a second call cannot close a number the system
        // has since given to something else.
        SocketPlatform::Close(std::exchange(descriptor, kNoSocket));
    }
}

int Socket::bind_reporting(const std::string& boundLine, const std::string& errorLine) {
    if (!address_usable(errorLine)) {
        return SOCKET_BIND_ERROR;
    }
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        print_line(errorLine);
        return SOCKET_BIND_ERROR;
    }
    print_line(boundLine);
    return SOCKET_OK;
}

void Socket::print_line(const std::string& line) {
    std::cout << line + '\n' << std::flush;
}

std::string Socket::received_text(const char* buffer, ssize_t count) {
    if (count <= 0) {
        return {};
    }
    // The bytes "ab", NUL, "cd" with count 5 give "ab". The bound matters when no NUL came:
    // nothing past the received bytes is read.
    return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(count)));
}

std::string Socket::address_text(const sockaddr_in& peer) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
    return text;
}
