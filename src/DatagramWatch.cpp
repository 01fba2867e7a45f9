/*
 * Keeps a receive pending on a UDP socket owned elsewhere, so that the event loop learns of
 * refused datagrams, and runs one resettable wake-up beside it. Start wraps the descriptor and
 * begins the first receive; Classify then decides after each one whether to report, receive again
 * or end. Stop gives the descriptor back and drops the timer, after which WakeAt does nothing
 * until another Start succeeds.
 */
#include "DatagramWatch.h"

#include <string>
#include <utility>

#include "Common/Logger.h"
#include "platform/SocketPlatform.h"

DatagramWatch::DatagramWatch(SocketHandle descriptor, std::function<void(int)> onRefused,
                             std::function<void()> onWake)
    : mDescriptor(descriptor), mOnRefused(std::move(onRefused)), mOnWake(std::move(onWake)) {}

DatagramWatch::~DatagramWatch() {
    Stop();
}

void DatagramWatch::Start(asio::io_context& loop) {
    if (mSocket) {
        return;
    }
    // Kept local until assign succeeds, so a failure leaves the watch unstarted and a later Start
    // can try again.
    auto socket = std::make_unique<asio::ip::udp::socket>(loop);
    asio::error_code error;
    socket->assign(asio::ip::udp::v4(), mDescriptor, error);
    if (error) {
        Logger::Log("Cannot watch socket %s: %s\n", std::to_string(mDescriptor).c_str(),
                    error.message().c_str());
        return;
    }
    mSocket = std::move(socket);
    mTimer = std::make_unique<asio::steady_timer>(loop);
    mRunning = true;
    Receive();
}

void DatagramWatch::Stop() {
    // Cleared first: where the socket object has to be kept below, this flag is what stops a
    // finished receive from starting another.
    mRunning = false;
    if (mSocket) {
        asio::error_code error;
        mSocket->release(error);  // cancels the receive; the descriptor stays open
        if (!error) {
            mSocket.reset();
        } else {
            // Where a socket cannot be taken back from the loop (Wine, Windows before 8.1),
            // dropping the object would close the owner's socket: only the receive ends.
            mSocket->cancel(error);
        }
    }
    if (mTimer) {
        mTimer->cancel();
        mTimer.reset();
    }
    // Otherwise a WakeAt for the same time after a restart would be taken for one already pending.
    mWakeAt.reset();
}

void DatagramWatch::WakeAt(std::chrono::steady_clock::time_point when) {
    // Asking again for the pending time keeps the wait that is running.
    if (!mTimer || mWakeAt == when) {
        return;
    }
    mWakeAt = when;
    // Moving the expiry cancels the earlier wait, whose handler then ends with an error.
    mTimer->expires_at(when);
    mTimer->async_wait([this](const asio::error_code& error) {
        if (error) {
            return;  // replaced by a later WakeAt, or stopped
        }
        // Cleared before the callback, which may itself call WakeAt; clearing afterwards would
        // forget that new time.
        mWakeAt.reset();
        mOnWake();
    });
}

DatagramWatch::Outcome DatagramWatch::Classify(const asio::error_code& error) {
    // The buffer holds one byte, and Windows reports a longer datagram as message_size: something
    // arrived, nothing was refused.
    if (!error || error == asio::error::message_size) {
        return Outcome::Nothing;
    }
    if (error == asio::error::operation_aborted) {
        return Outcome::Stopped;
    }
    // The category is checked first because the same number means something else in another error
    // category.
    if (error.category() == asio::system_category() && SocketPlatform::IsRefused(error.value())) {
        return Outcome::Refused;
    }
    return Outcome::Failed;
}

void DatagramWatch::Receive() {
    // The buffer is a member because it must outlive this call; one byte is enough, as the content
    // is never read.
    mSocket->async_receive(
        asio::buffer(&mByte, 1), [this](const asio::error_code& error, std::size_t) {
            if (!mSocket) {
                return;  // stopped meanwhile
            }
            switch (Classify(error)) {
                case Outcome::Refused:
                    mOnRefused(error.value());
                    break;
                case Outcome::Nothing:
                    break;
                case Outcome::Stopped:
                    return;
                case Outcome::Failed:
                    Logger::Log("Cannot watch socket %s: %s\n", std::to_string(mDescriptor).c_str(),
                                error.message().c_str());
                    return;
            }
            // mOnRefused may have called Stop, which can reset mSocket; receiving again would then
            // use a null pointer.
            if (mRunning) {
                Receive();
            }
        });
}
