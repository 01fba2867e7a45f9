#pragma once

#include <cstdint>
#include <string>

#include "Socket.h"

/// Receives datagrams on one local address and prints each with its sender.
class UDPServer : public Socket {
public:
    UDPServer(std::uint16_t port, const std::string& address);

    /// Binds the stored address and port; SOCKET_OK or SOCKET_BIND_ERROR.
    int socket_bind();

    /// Prints every datagram that arrives (at most 512 bytes of each); never returns.
    [[noreturn]] void listen();
};
