#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "Socket.h"

/// Sends datagrams to one address; never bound, so the system picks the source port.
class UDPClient : public Socket {
public:
    UDPClient(std::uint16_t port, const std::string& address);

    /// Sends `message` as one datagram; returns sendto's result. An address that was not dotted
    /// IPv4 sends nothing: -1 with errno EDESTADDRREQ.
    ssize_t send_message(const std::string& message);
};
