#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "devkit/LoopbackPort.h"

// Sockets on 127.0.0.1 that a test drives by hand, as the peer of the class under test (the ports
// and the address: LoopbackPort).

/// A descriptor closed when it goes away.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : mDescriptor(descriptor) {}
    ~Descriptor() { Close(); }
    Descriptor(Descriptor&& other) noexcept : mDescriptor(std::exchange(other.mDescriptor, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;

    int Get() const { return mDescriptor; }

    void Close() {
        if (mDescriptor >= 0) {
            close(std::exchange(mDescriptor, -1));
        }
    }

    /// Closes with a reset (RST) instead of an orderly shutdown (FIN).
    void Reset() {
        const linger abort{1, 0};
        setsockopt(mDescriptor, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        Close();
    }

private:
    int mDescriptor;
};

inline Descriptor NewSocket(int type) {
    Descriptor socket(::socket(AF_INET, type, 0));
    if (socket.Get() < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    fcntl(socket.Get(), F_SETFD, FD_CLOEXEC);  // not inherited by the programs tests start
    return socket;
}

/// A socket of `type` bound to 127.0.0.1 on a free port.
inline Descriptor BoundSocket(int type) {
    Descriptor socket = NewSocket(type);
    if (!LoopbackPort::Bind(socket.Get(), 0)) {
        throw std::system_error(errno, std::generic_category(), "bind");
    }
    return socket;
}

/// A stream socket listening on 127.0.0.1 on a free port.
inline Descriptor Listener() {
    Descriptor socket = BoundSocket(SOCK_STREAM);
    listen(socket.Get(), 8);
    return socket;
}

/// Connects a new stream socket to 127.0.0.1:`port`; the error number, or 0, in `error`.
inline Descriptor Connect(std::uint16_t port, int& error) {
    Descriptor socket = NewSocket(SOCK_STREAM);
    const sockaddr_in address = LoopbackPort::Address(port);
    const bool connected =
        connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    error = connected ? 0 : errno;
    return socket;
}

/// Waits until `descriptor` can be read without blocking (data, end or error).
inline bool WaitReadable(int descriptor, std::chrono::milliseconds limit) {
    pollfd entry{descriptor, POLLIN, 0};
    return poll(&entry, 1, static_cast<int>(limit.count())) > 0;
}

/// Everything the peer sends until it closes; nothing when a read waits longer than `limit`
/// or fails.
inline std::optional<std::string> ReadToEnd(int descriptor, std::chrono::milliseconds limit) {
    std::string text;
    char buffer[4096];
    while (WaitReadable(descriptor, limit)) {
        const ssize_t count = recv(descriptor, buffer, sizeof(buffer), 0);
        if (count == 0) {
            return text;
        }
        if (count < 0) {
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return std::nullopt;
}
