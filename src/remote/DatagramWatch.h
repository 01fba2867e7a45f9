#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include "connection/LoopWork.h"
#include "platform/LoopSocketPlatform.h"
#include "platform/SocketHandle.h"

/// Hears, in the event loop, the system refuse the datagrams of a connected datagram socket:
/// one receive stays pending on the socket (nothing is ever sent to it), and a refusal ends that
/// receive with an error on every platform. Also wakes its owner when the socket can take a
/// datagram again. Runs from Start until Stop; the socket stays its owner's and is never closed
/// here.
class DatagramWatch : public LoopWork {
public:
    /// What the end of one receive means.
    enum class Outcome {
        Refused,       ///< the system refused one of the socket's datagrams
        DatagramCame,  ///< a datagram came: receive again
        Other,         ///< an error that says nothing of a refusal: logged, receive again
        Stopped,       ///< the receive was cancelled
        Failed,        ///< the socket cannot be received from: the watch hears nothing more
    };

    /// What the watch tells its owner, in the event loop; any of them may be left empty.
    struct Handlers {
        std::function<void(int)> refused;  ///< a refusal, with the system's error number
        std::function<void()> deaf;        ///< from now on no refusal is heard: once at most
        std::function<void()> writable;    ///< the socket can send again (WaitWritable)
    };

    DatagramWatch(SocketHandle descriptor, Handlers handlers);
    ~DatagramWatch() override;

    DatagramWatch(const DatagramWatch&) = delete;
    DatagramWatch& operator=(const DatagramWatch&) = delete;

    /// Starts the receive in `loop`; a second call does nothing.
    void Start(asio::io_context& loop) override;

    /// Cancels the receive and the waits, so that they no longer keep the loop running.
    void Stop() override;

    /// Has `writable` run once the socket can send, after `delay`; nothing while the watch is
    /// not running. A wait already pending stays as it is.
    void WaitWritable(std::chrono::milliseconds delay);

    /// Takes an error waiting on the socket now, while running: true for a refusal, which its
    /// owner then carries out itself, without a turn of the loop; another is logged as the
    /// receive's would be. Finds nothing where the platform tells them only to the receive.
    bool TakeRefusal();

    /// True from Start until Stop: the loop can wait on the socket.
    bool Running() const { return mRunning; }

    /// True until the watch knows that it hears no refusal: a receive that cannot go on, or one
    /// that ended with an error after which the platform's receive hears none
    /// (SocketPlatform::ReceiveDeafAfter).
    bool Hears() const { return mHears; }

    /// What a receive that ended with `error` means.
    static Outcome Classify(const asio::error_code& error);

private:
    SocketHandle mDescriptor;
    Handlers mHandlers;
    /// The loop's own socket object around the descriptor: released, never closed.
    std::unique_ptr<LoopDatagramSocket> mSocket;
    std::unique_ptr<asio::steady_timer> mRetryTimer;
    std::unique_ptr<asio::steady_timer> mWriteTimer;
    /// When the last receive ended with an unexpected error.
    std::optional<std::chrono::steady_clock::time_point> mLastOther;
    /// The unexpected errors logged so far: each kind once.
    std::set<int> mLoggedErrors;
    bool mRunning = false;
    bool mHears = true;
    bool mWaitingWritable = false;
    char mByte = 0;

    void Receive();
    void Received(const asio::error_code& error);
    /// Receives again after an unexpected error: at once, unless one came just before.
    void ReceiveAfterError();
    void AwaitWritable();
    /// Logs `error` the first time it comes; the watch goes on.
    void LogOnce(const asio::error_code& error);
    /// Logs that nothing more can be heard and tells the owner.
    void GoDeaf(const asio::error_code& error);
    /// Hears no refusal from now on if the receive hears none after `error`.
    void NoteEnding(const asio::error_code& error);
    /// Tells the owner, once, that no refusal is heard from now on.
    void StopHearing();
};
