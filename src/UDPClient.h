#pragma once

#include <cstdint>
#include <string>

#include "Socket.h"

/// Sends datagrams to one address. The socket is connected to it, so that the system reports
/// a datagram refused because nobody listens there; it is never bound, so the system picks the
/// source port.
class UDPClient : public Socket {
public:
    UDPClient(std::uint16_t port, const std::string& address);

    /// Sends `message` as one datagram; returns send's result. An address that was not dotted
    /// IPv4 sends nothing: -1, with SocketPlatform::LastError() telling no destination
    /// (EDESTADDRREQ).
    ssize_t send_message(const std::string& message);

    /// True once after a send found the refusal of an earlier datagram waiting.
    bool take_send_refusal();

    /// True when the socket holds the refusal of a datagram now; reading clears it. Always false
    /// on Windows, which reports a refusal only to the next send or receive.
    bool take_pending_refusal();

private:
    bool mConnected = false;
    bool mSendFoundRefusal = false;
};
