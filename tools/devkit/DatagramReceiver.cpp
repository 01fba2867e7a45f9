/*
 * Receives UDP datagrams on the loopback address with waits that always have a limit. The
 * constructor sizes the kernel buffer, binds, and then reads back the port. Receive waits for one
 * datagram, while ReceiveBurst empties the queue without blocking and only then waits or naps.
 */
#include "devkit/DatagramReceiver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "devkit/LoopbackPort.h"

DatagramReceiver::DatagramReceiver(std::uint16_t port, int receiveBuffer) {
    mDescriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (mDescriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    // Not inherited by the programs the tools start; SOCK_CLOEXEC is Linux-only.
    fcntl(mDescriptor, F_SETFD, FD_CLOEXEC);
    if (receiveBuffer > 0) {
#ifdef SO_RCVBUFFORCE
        // Forcing may exceed the system's limit but needs a privilege. When it is refused, or does
        // not exist, the plain option below runs, which the kernel may cap without an error.
        if (setsockopt(mDescriptor, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer,
                       sizeof(receiveBuffer)) != 0)
#endif
            setsockopt(mDescriptor, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    }
    if (!LoopbackPort::Bind(mDescriptor, port)) {
        // close may change errno, so it is saved first. The destructor does not run when a
        // constructor throws, hence the close here.
        const int error = errno;
        close(mDescriptor);
        throw std::system_error(error, std::generic_category(),
                                "bind 127.0.0.1:" + std::to_string(port));
    }
    // With port 0 the number is known only after the bind.
    mPort = LoopbackPort::Of(mDescriptor);
}

DatagramReceiver::~DatagramReceiver() {
    close(mDescriptor);
}

bool DatagramReceiver::WaitReadable(std::chrono::milliseconds limit) const {
    pollfd descriptor{mDescriptor, POLLIN, 0};
    // A fixed deadline keeps signals from prolonging the wait: 100 ms interrupted after 40 polls
    // again for about 60.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative time-out would make poll wait forever, so a passed deadline becomes 0.
        const int ready =
            poll(&descriptor, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

std::optional<std::string> DatagramReceiver::Receive(std::chrono::milliseconds limit) {
    if (!WaitReadable(limit)) {
        return std::nullopt;
    }
    char buffer[65536];
    const ssize_t size = recv(mDescriptor, buffer, sizeof(buffer), 0);
    if (size < 0) {
        return std::nullopt;
    }
    // An empty datagram gives an empty string, distinct from nothing. The buffer exceeds the
    // largest UDP payload over IPv4, 65507 bytes, so none is cut.
    return std::string(buffer, static_cast<std::size_t>(size));
}

std::size_t DatagramReceiver::ReceiveBurst(std::size_t count, std::chrono::milliseconds idleLimit,
                                           const std::function<void(std::string_view)>& each,
                                           std::chrono::microseconds nap) {
    char buffer[65536];
    std::size_t received = 0;
    auto lastArrival = std::chrono::steady_clock::now();
    while (received < count) {
        // Take everything queued before waiting again: one wait per burst, not per datagram.
        const std::size_t before = received;
        ssize_t size = 0;
        // The count is tested first, so no datagram beyond it is taken from the queue. A size of 0
        // is an empty datagram and counts; -1 means none is queued.
        while (received < count &&
               (size = recv(mDescriptor, buffer, sizeof(buffer), MSG_DONTWAIT)) >= 0) {
            ++received;
            // The view is valid only during the call, as the next datagram overwrites the buffer.
            each(std::string_view(buffer, static_cast<std::size_t>(size)));
        }
        if (received > before) {
            lastArrival = std::chrono::steady_clock::now();
        } else if (nap.count() == 0) {
            if (!WaitReadable(idleLimit)) {
                break;
            }
        } else if (std::chrono::steady_clock::now() - lastArrival >= idleLimit) {
            break;
        } else {
            std::this_thread::sleep_for(nap);
        }
    }
    return received;
}
