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
    ssize_t result = sendOnce();
    if (result < 0 && SocketPlatform::IsRefused(SocketPlatform::LastError())) {
        // The send failed on the refusal of an earlier datagram, which it took off the socket,
        // without sending this one: it goes now.
        mSendFoundRefusal = true;
        result = sendOnce();
    }
    return result;
}

bool UDPClient::take_send_refusal() {
    return std::exchange(mSendFoundRefusal, false);
}

bool UDPClient::take_pending_refusal() {
    return SocketPlatform::IsRefused(SocketPlatform::TakePendingError(descriptor));
}
