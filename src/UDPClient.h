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

    /// How many refusals of earlier datagrams the sends found waiting since the last call; each
    /// such send was made again.
    int take_send_refusals();

    /// The system's error number for the last send_message that failed; 0 after one that went
    /// out.
    int send_error() const { return mSendError; }

private:
    bool mConnected = false;
    int mSendRefusals = 0;
    int mSendError = 0;
};
