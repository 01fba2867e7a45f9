/*
 * Makes loopback addresses, binds sockets to them and reads back their ports. Free joins these
 * steps: it binds a probe socket to port 0, asks which port it got, then closes the probe.
 */
#include "devkit/LoopbackPort.h"

#include <stdexcept>

#include "platform/SocketPlatform.h"

sockaddr_in LoopbackPort::Address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Ports and addresses go into the structure in network byte order; Of turns the port back.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool LoopbackPort::Bind(SocketHandle handle, std::uint16_t port) {
    const sockaddr_in address = Address(port);
    return ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

std::uint16_t LoopbackPort::Of(SocketHandle handle) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

std::uint16_t LoopbackPort::Free(int type) {
    const SocketHandle probe = SocketPlatform::Open(type);
    // Read while the probe is open. A failure to open, bind or read gives 0, so one check after
    // the close covers all three.
    const std::uint16_t port = probe != kNoSocket && Bind(probe, 0) ? Of(probe) : 0;
    if (probe != kNoSocket) {
        SocketPlatform::Close(probe);
    }
    if (port == 0) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    return port;
}
