#pragma once

#include <cstdint>
#include <string>

#include "Socket.h"

/// A one-shot stream server: accepts one connection, prints one message and acknowledges it.
class TCPServer : public Socket {
public:
    TCPServer(std::uint16_t port, const std::string& address);

    /// Binds, listens, serves one connection and closes both sockets; SOCKET_OK,
    /// SOCKET_BIND_ERROR or SOCKET_ACCEPT_ERROR. A second call is not supported.
    int socket_bind();

private:
    /// Reads one message (at most 512 bytes) from `connection`, prints it and answers it.
    static void serve(SocketHandle connection);
};
