#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include "SocketHandle.h"

/// Hears, in the event loop, the system refuse the datagrams of a connected datagram socket:
/// one receive stays pending on the socket (nothing is ever sent to it), and a refusal ends that
/// receive with an error on every platform. Also wakes its owner at a time the owner asks for.
/// Runs from Start until Stop; the socket stays its owner's and is never closed here.
class DatagramWatch {
public:
    /// What the end of one receive means.
    enum class Outcome {
        Refused,  ///< the system refused one of the socket's datagrams
        Nothing,  ///< a datagram came, or an error that says nothing about ours: receive again
        Stopped,  ///< the receive was cancelled
        Failed,   ///< the socket cannot be received from: the watch ends
    };

    /// `onRefused(error)` for each refusal, with the system's error number, and `onWake()` at
    /// the time asked for with WakeAt; both run in the event loop.
    DatagramWatch(SocketHandle descriptor, std::function<void(int)> onRefused,
                  std::function<void()> onWake);
    ~DatagramWatch();

    DatagramWatch(const DatagramWatch&) = delete;
    DatagramWatch& operator=(const DatagramWatch&) = delete;

    /// Starts the receive in `loop`; a second call does nothing.
    void Start(asio::io_context& loop);

    /// Cancels the receive and the wake-up, so that they no longer keep the loop running.
    void Stop();

    /// Has onWake run at `when`, instead of at any time asked for before; nothing while the
    /// watch is not running.
    void WakeAt(std::chrono::steady_clock::time_point when);

    /// What a receive that ended with `error` means.
    static Outcome Classify(const asio::error_code& error);

private:
    SocketHandle mDescriptor;
    std::function<void(int)> mOnRefused;
    std::function<void()> mOnWake;
    /// The loop's own socket object around the descriptor: released, never closed.
    std::unique_ptr<asio::ip::udp::socket> mSocket;
    std::unique_ptr<asio::steady_timer> mTimer;
    std::optional<std::chrono::steady_clock::time_point> mWakeAt;
    bool mRunning = false;
    char mByte = 0;

    void Receive();
};
