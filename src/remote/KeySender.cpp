#include "remote/KeySender.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Common/EPLJSONUtils.h"
#include "Common/ESDConnectionManager.h"
#include "UDPClient.h"
#include "logging/Logger.h"
#include "platform/SocketPlatform.h"
#include "remote/DatagramWatch.h"

KeySender::KeySender(std::uint16_t port, const std::string& address)
    : mUDPClient(std::make_unique<UDPClient>(port, address)),
      mCompanionName(address + ":" + std::to_string(port)),
      mWatch(std::make_unique<DatagramWatch>(
          mUDPClient->native_handle(), DatagramWatch::Handlers{[this](int) { OnRefused(); },
                                                               nullptr, [this] { SendQueued(); }})),
      mWakeTimer([this] { OnWake(); }) {}

KeySender::~KeySender() = default;

void KeySender::Send(const std::string& datagram, const std::string& context, bool keyDown) {
    WatchSocket();
    // A burst read at once leaves the loop no turn to find the socket writable: the datagrams
    // waiting get their try first, in order, so that only a socket that takes nothing fills
    // the queue. The loop's wait stays as it is, for when this try finds it still full.
    if (!mQueue.Empty() && SendWaiting()) {
        ReportQueueDrops();
    }
    const bool waiting = !mQueue.Empty();
    if (!waiting && TrySend(datagram, context, keyDown)) {
        return;
    }
    if (!mQueue.Push({datagram, context, keyDown})) {
        Carry(mOutage.NotSent(context, keyDown, CompanionOutage::Clock::now()));
        ScheduleSettle();
        return;
    }
    if (!waiting) {
        AwaitWritable();
    }
}

bool KeySender::TrySend(const std::string& text, const std::string& context, bool keyDown) {
    const int error = SendDatagram(text);
    const auto now = CompanionOutage::Clock::now();
    // Refusals this send found belong to datagrams sent before it.
    for (int found = mUDPClient->take_send_refusals(); found > 0; --found) {
        Carry(mOutage.Refused());
    }
    if (error != 0 && SocketPlatform::WouldBlock(error) && (mWatch->Running() || mLoopEnded)) {
        ScheduleSettle();
        return false;
    }
    if (error == 0) {
        mLoggedSendErrors.clear();
        Carry(mOutage.Sent(context, keyDown, now));
        // In an outage nearly every datagram is refused before its send returns: taken at
        // once, its alert goes with this turn, not with a receive's turn of its own.
        if (mOutage.Active() && mWatch->TakeRefusal()) {
            Carry(mOutage.Refused());
        }
    } else {
        if (!SocketPlatform::IsRefused(error)) {
            ReportSendError(error);
        }
        Carry(mOutage.NotSent(context, keyDown, now));
    }
    ScheduleSettle();
    return true;
}

void KeySender::SendQueued() {
    mEventAlerted = false;  // the loop's own event, with an alert of its own
    if (!SendWaiting()) {
        AwaitWritable();
        return;
    }
    ReportQueueDrops();
}

bool KeySender::SendWaiting() {
    while (!mQueue.Empty()) {
        const SendQueue::Datagram& next = mQueue.Front();
        if (!TrySend(next.text, next.context, next.keyDown)) {
            return false;
        }
        mQueue.Pop();
    }
    return true;
}

void KeySender::ReportQueueDrops() {
    if (const std::size_t dropped = mQueue.TakeDropped(); dropped > 0) {
        LogBoth("Companion socket full: " + std::to_string(dropped) + " key datagrams dropped");
    }
}

void KeySender::SendRemaining() {
    // The loop no longer waits on the socket: what still waits goes now, the socket waited
    // for here, paced as in the loop, within a bound of its own.
    mLoopEnded = true;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(corvane::kSendQueueExitMilliseconds);
    while (!SendWaiting()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        if (mQueue.NoteFrontWaited()) {
            std::this_thread::sleep_for(
                std::min(left, std::chrono::milliseconds(corvane::kSendRetryMilliseconds)));
        } else {
            SocketPlatform::WaitWritable(mUDPClient->native_handle(),
                                         static_cast<int>(left.count()));
        }
    }
    if (mQueue.Empty()) {
        ReportQueueDrops();
        return;
    }
    mQueue.Clear();
    Logger::Log("Companion socket full at exit: %llu key datagrams dropped\n",
                static_cast<unsigned long long>(mQueue.TakeDropped()));
}

void KeySender::AwaitWritable() {
    // A socket found writable that still cannot take the same datagram (a full interface
    // queue) would wake the loop again at once: its next try is paced.
    const bool again = mQueue.NoteFrontWaited();
    mWatch->WaitWritable(std::chrono::milliseconds(again ? corvane::kSendRetryMilliseconds : 0));
}

int KeySender::SendDatagram(const std::string& datagram) {
    return mUDPClient->send_message(datagram) >= 0 ? 0 : mUDPClient->send_error();
}

void KeySender::WatchSocket() {
    if (mWatchingSocket || mConnection == nullptr) {
        return;
    }
    mWatchingSocket = true;
    mConnection->RunOnLoop(*mWatch);
    mConnection->RunOnLoop(mWakeTimer);
}

void KeySender::OnRefused() {
    // Its alert goes with this turn of the loop, as a host message's commands go with its.
    mConnection->RunAsHandler([this] {
        Carry(mOutage.Refused());
        ScheduleSettle();
    });
}

bool KeySender::ReceiveHears() const {
    return mWatch->Hears();
}

void KeySender::OnWake() {
    Carry(mOutage.Settle(CompanionOutage::Clock::now(), ReceiveHears()));
    ScheduleSettle();
}

void KeySender::ScheduleSettle() {
    if (const auto settle = mOutage.SettleTime(ReceiveHears())) {
        mWakeTimer.WakeAt(*settle);
    }
}

void KeySender::ReportSendError(int error) {
    if (mLoggedSendErrors.insert(error).second) {
        LogBoth("Cannot send to " + mCompanionName + ": " + SocketPlatform::ErrorText(error));
    }
}

void KeySender::Carry(const CompanionOutage::Decision& decision) {
    if (decision.change == CompanionOutage::Change::Began) {
        LogBoth("Companion not listening on " + mCompanionName);
    } else if (decision.change == CompanionOutage::Change::Ended) {
        LogBoth("Companion listening again on " + mCompanionName);
    }
    if (decision.alert && mConnection != nullptr &&
        !(mEventAlerted && *decision.alert == mEventAlertedKey)) {
        mEventAlerted = true;
        mEventAlertedKey = *decision.alert;
        // A key whose context cannot be serialized gets no alert; the decisions after it must
        // still be carried out, and the loop must not end.
        try {
            mConnection->ShowAlertForContext(mEventAlertedKey);
        } catch (const json::exception&) {
        }
    }
}

void KeySender::LogBoth(const std::string& line) {
    Logger::Instance().Write(line);
    if (mConnection != nullptr) {
        try {
            mConnection->LogMessage(line);
        } catch (const json::exception&) {
        }
    }
}
