#pragma once

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "devkit/DatagramReceiver.h"
#include "devkit/LoopbackPort.h"

/// The companion's port on 127.0.0.1, bound for the whole test, listening or not at the test's
/// word. Not listening, its socket is connected to its own address: the system then has no
/// socket for anyone else's datagrams and refuses them, as when no companion runs. Listening, it
/// takes datagrams from anyone. Each datagram is either taken or refused, whenever the switch
/// comes: none is lost between a socket that closes and one that opens.
class ComingAndGoingCompanion {
public:
    explicit ComingAndGoingCompanion(std::uint16_t port) : mReceiver(port, 64 << 20) { Go(); }

    /// Listens from now on.
    void Come() {
        sockaddr address{};
        address.sa_family = AF_UNSPEC;  // dissolves the connection; the bound port stays
        Connect(address);
    }

    /// Refuses every datagram from now on; those taken before can still be read.
    void Go() {
        const sockaddr_in self = LoopbackPort::Address(mReceiver.Port());
        Connect(reinterpret_cast<const sockaddr&>(self));
    }

    /// The next datagram taken, or nothing when none comes within `limit`.
    std::optional<std::string> Receive(std::chrono::milliseconds limit) {
        return mReceiver.Receive(limit);
    }

private:
    DatagramReceiver mReceiver;

    void Connect(const sockaddr& address) {
        if (connect(mReceiver.Descriptor(), &address, sizeof(sockaddr_in)) != 0) {
            throw std::system_error(errno, std::generic_category(), "companion connect");
        }
    }
};
