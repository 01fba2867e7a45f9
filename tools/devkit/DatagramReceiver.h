#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

/// A UDP socket bound on 127.0.0.1, read with a bounded wait: the companion's stand-in.
class DatagramReceiver {
public:
    /// Binds 127.0.0.1:`port` (0 picks a free port). A non-zero `receiveBuffer` asks for that
    /// many bytes of kernel buffer (forced when we may). Raises std::system_error when the port
    /// cannot be bound.
    explicit DatagramReceiver(std::uint16_t port, int receiveBuffer = 0);
    ~DatagramReceiver();

    DatagramReceiver(const DatagramReceiver&) = delete;
    DatagramReceiver& operator=(const DatagramReceiver&) = delete;

    /// The next datagram, or nothing when none arrives within `limit`.
    std::optional<std::string> Receive(std::chrono::milliseconds limit);

    std::uint16_t Port() const { return mPort; }
    int Descriptor() const { return mDescriptor; }

private:
    int mDescriptor = -1;
    std::uint16_t mPort = 0;
};
