#include "UDPClient.h"

#include <utility>

#include "platform/SocketPlatform.h"

UDPClient::UDPClient(std::uint16_t port, const std::string& address) : Socket(DATAGRAM) {
    set_address(address);
    set_port(port);
    // Connecting a datagram socket only fixes its peer: nothing goes out. A failure leaves it
    // unconnected, and send_message then names the peer on every send. An address that was not
    // dotted IPv4 is not connected to at all.
    const sockaddr_in& peer = this->address;  // not the text of the same name
    mConnected = !rejectedAddress &&
                 ::connect(descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0;
    print_line("UDP Client created.");
}

ssize_t UDPClient::send_message(const std::string& message) {
    if (!address_usable("Send failed")) {
        SocketPlatform::SetNoDestination();
        mSendError = SocketPlatform::LastError();
        return -1;
    }
    // Some systems refuse a destination on a connected socket.
    const auto sendOnce = [&] {
        if (mConnected) {
            return ::send(descriptor, message.data(), message.size(), 0);
        }
        return ::sendto(descriptor, message.data(), message.size(), 0,
                        reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    };
    // A send that fails on the refusal of an earlier datagram takes that refusal off the socket
    // without sending this one: it goes again. Each refusal is reported once, so this ends; the
    // bound is for a system that would report one over and over.
    constexpr int kAttempts = 4;
    ssize_t result = -1;
    mSendError = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        result = sendOnce();
        if (result >= 0) {
            mSendError = 0;
            break;
        }
        mSendError = SocketPlatform::LastError();
        if (!SocketPlatform::IsRefused(mSendError)) {
            break;
        }
        ++mSendRefusals;
    }
    return result;
}

int UDPClient::take_send_refusals() {
    return std::exchange(mSendRefusals, 0);
}
