#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

/// Status codes of the socket operations.
enum SocketStatus {
    SOCKET_OK = 0,
    SOCKET_BIND_ERROR = 3,
    SOCKET_ACCEPT_ERROR = 4,
    SOCKET_CONNECT_ERROR = 5,
    SOCKET_SEND_ERROR = 6,
    SOCKET_RECEIVE_ERROR = 7,
};

/// A blocking IPv4 socket and the address it talks to. Owns its descriptor: it closes it when
/// destroyed, can be moved but not copied.
class Socket {
public:
    enum SocketType { STREAM = SOCK_STREAM, DATAGRAM = SOCK_DGRAM };

    /// Opens the socket; raises std::runtime_error("Could not create socket") on failure.
    explicit Socket(SocketType type);
    ~Socket();

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    /// Stores the port in network byte order.
    void set_port(std::uint16_t port);

    /// Stores a dotted IPv4 address; other text leaves 0.0.0.0. Returns inet_pton's result.
    int set_address(const std::string& address);

protected:
    int descriptor = -1;
    sockaddr_in address{};

    /// Closes the descriptor once; later calls do nothing.
    void close_descriptor();
};
