#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Socket.h"

/// Receives datagrams on one local address and prints each with its sender.
class UDPServer : public Socket {
public:
    UDPServer(std::uint16_t port, const std::string& address);

    /// Binds the stored address and port; SOCKET_OK or SOCKET_BIND_ERROR.
    int socket_bind();

    /// What is printed for one datagram, from its sender ("address:port") and its text.
    using DatagramFormat =
        std::function<std::string(const std::string& sender, const std::string& text)>;

    /// Prints every datagram that arrives (at most 512 bytes of each); never returns.
    [[noreturn]] void listen();

    /// As listen(), each datagram printed as `format` makes it, in one write, when it arrives.
    [[noreturn]] void listen(const DatagramFormat& format);
};
