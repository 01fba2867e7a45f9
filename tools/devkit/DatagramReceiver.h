#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

    /// Receives up to `count` datagrams, handing each to `each`, and stops early when none
    /// arrives within `idleLimit`. Returns how many arrived. With a non-zero `nap` it does not
    /// wait on the socket but takes what has come every `nap`, so that senders never have to
    /// wake it (a cost a flood of datagrams would otherwise put on the sender).
    std::size_t ReceiveBurst(std::size_t count, std::chrono::milliseconds idleLimit,
                             const std::function<void(std::string_view)>& each,
                             std::chrono::microseconds nap = std::chrono::microseconds(0));

    std::uint16_t Port() const { return mPort; }
    int Descriptor() const { return mDescriptor; }

private:
    int mDescriptor = -1;
    std::uint16_t mPort = 0;

    bool WaitReadable(std::chrono::milliseconds limit) const;
};
