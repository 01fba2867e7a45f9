#pragma once

#include <cstdint>
#include <string>

#include "Socket.h"

/// A stream connection to one server: send a message, wait for its answer.
class TCPClient : public Socket {
public:
    TCPClient(std::uint16_t port, const std::string& address);

    /// Connects to the stored address and port; SOCKET_OK or SOCKET_CONNECT_ERROR (also for an
    /// address that was not dotted IPv4, without touching the network).
    int make_connection();

    /// Sends all of `message`, then prints the answer (at most 2000 bytes); SOCKET_OK,
    /// SOCKET_SEND_ERROR or SOCKET_RECEIVE_ERROR.
    int send_message(const std::string& message);
};
