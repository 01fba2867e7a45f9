#include "remote/DatagramWatch.h"

#include <string>
#include <utility>

#include "logging/Logger.h"
#include "platform/LoopSocketPlatform.h"
#include "platform/SocketPlatform.h"
#include "remote/RemoteConfig.h"

namespace {

constexpr std::chrono::milliseconds kReceiveRetry(corvane::kReceiveRetryMilliseconds);

}  // namespace

DatagramWatch::DatagramWatch(SocketHandle descriptor, Handlers handlers)
    : mDescriptor(descriptor), mHandlers(std::move(handlers)) {}

DatagramWatch::~DatagramWatch() {
    Stop();
}

void DatagramWatch::Start(asio::io_context& loop) {
    if (mSocket) {
        return;
    }
    auto socket = std::make_unique<LoopDatagramSocket>(loop.get_executor());
    asio::error_code error;
    socket->assign(asio::ip::udp::v4(), mDescriptor, error);
    if (error) {
        GoDeaf(error);
        return;
    }
    mSocket = std::move(socket);
    mRetryTimer = std::make_unique<asio::steady_timer>(loop);
    mWriteTimer = std::make_unique<asio::steady_timer>(loop);
    mRunning = true;
    Receive();
}

void DatagramWatch::Stop() {
    mRunning = false;
    // Destroying an asio socket closes the descriptor it holds, so the object goes only after
    // Release has returned true.
    if (mSocket && LoopSocketPlatform::Release(*mSocket)) {
        mSocket.reset();  // the descriptor stays open: it is the owner's
    }
    for (auto* timer : {&mRetryTimer, &mWriteTimer}) {
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    }
    mWaitingWritable = false;
}

void DatagramWatch::WaitWritable(std::chrono::milliseconds delay) {
    if (!mRunning || mWaitingWritable) {
        return;
    }
    // Covers the delay and the wait together: a second call during a 10 ms delay neither restarts
    // nor shortens it.
    mWaitingWritable = true;
    if (delay.count() <= 0) {
        AwaitWritable();
        return;
    }
    mWriteTimer->expires_after(delay);
    mWriteTimer->async_wait([this](const asio::error_code& error) {
        if (!error && mRunning) {
            AwaitWritable();
        }
    });
}

void DatagramWatch::AwaitWritable() {
    mSocket->async_wait(asio::socket_base::wait_write, [this](const asio::error_code& error) {
        if (!mRunning || error == asio::error::operation_aborted) {
            return;
        }
        // Cleared before the handler runs, so that the handler can ask for the next wait itself.
        mWaitingWritable = false;
        // An error on the socket makes it writable too: the send then tells what it is.
        if (mHandlers.writable) {
            mHandlers.writable();
        }
    });
}

DatagramWatch::Outcome DatagramWatch::Classify(const asio::error_code& error) {
    // A refusal first: it is how nearly every receive ends, and none of the errors below is one.
    if (error.category() == asio::system_category() && SocketPlatform::IsRefused(error.value())) {
        return Outcome::Refused;
    }
    if (!error || error == asio::error::message_size) {
        return Outcome::DatagramCame;
    }
    if (error == asio::error::operation_aborted) {
        return Outcome::Stopped;
    }
    if (error == asio::error::bad_descriptor || error == asio::error::not_socket) {
        return Outcome::Failed;
    }
    return Outcome::Other;
}

void DatagramWatch::Receive() {
    mSocket->async_receive(asio::buffer(&mByte, 1),
                           [this](const asio::error_code& error, std::size_t) {
                               if (mSocket) {  // else stopped meanwhile
                                   Received(error);
                               }
                           });
}

bool DatagramWatch::TakeRefusal() {
    const int waiting = mRunning ? SocketPlatform::TakeWaitingError(mDescriptor) : 0;
    if (waiting == 0) {
        return false;
    }
    // Taken off the socket, it no longer ends the receive, which stays pending.
    const asio::error_code error(waiting, asio::system_category());
    NoteEnding(error);
    if (Classify(error) == Outcome::Refused) {
        return true;
    }
    LogOnce(error);
    return false;
}

void DatagramWatch::Received(const asio::error_code& error) {
    switch (Classify(error)) {
        case Outcome::Refused:
            NoteEnding(error);
            if (mHandlers.refused) {
                mHandlers.refused(error.value());
            }
            break;
        case Outcome::DatagramCame:
            break;
        case Outcome::Other:
            LogOnce(error);
            NoteEnding(error);
            if (mRunning) {
                ReceiveAfterError();
            }
            return;
        case Outcome::Stopped:
            return;
        case Outcome::Failed:
            GoDeaf(error);
            return;
    }
    if (mRunning) {
        Receive();
    }
}

void DatagramWatch::ReceiveAfterError() {
    const auto now = std::chrono::steady_clock::now();
    // With errors at 0 and 20 ms, the first receives again at once, the second at 70 ms. An error
    // that persists alternates between an immediate receive and a pause.
    const bool repeated = mLastOther && now - *mLastOther < kReceiveRetry;
    mLastOther = now;
    if (!repeated) {
        Receive();
        return;
    }
    // Meanwhile a refusal waits on the socket (held by the system) and ends the next receive.
    mRetryTimer->expires_after(kReceiveRetry);
    mRetryTimer->async_wait([this](const asio::error_code& error) {
        if (!error && mRunning) {
            Receive();
        }
    });
}

void DatagramWatch::LogOnce(const asio::error_code& error) {
    // Error numbers are a small fixed set: this stays small.
    if (mLoggedErrors.insert(error.value()).second) {
        Logger::Log("Error on watched socket %s: %s\n", std::to_string(mDescriptor).c_str(),
                    error.message().c_str());
    }
}

void DatagramWatch::GoDeaf(const asio::error_code& error) {
    Logger::Log("Cannot watch socket %s: %s\n", std::to_string(mDescriptor).c_str(),
                error.message().c_str());
    StopHearing();
}

void DatagramWatch::NoteEnding(const asio::error_code& error) {
    // A refusal or any other error may be the one ending the receive gets on this platform:
    // after it the receive is made again, but says nothing of later refusals.
    if (error.category() == asio::system_category() &&
        SocketPlatform::ReceiveDeafAfter(error.value())) {
        StopHearing();
    }
}

void DatagramWatch::StopHearing() {
    if (std::exchange(mHears, false) && mHandlers.deaf) {
        mHandlers.deaf();
    }
}
