#include "CorvaneRemotePlugin.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

#include "Common/ESDConnectionManager.h"
#include "UDPClient.h"
#include "logging/Logger.h"
#include "platform/SocketPlatform.h"
#include "remote/DatagramWatch.h"
#include "remote/DialPresses.h"
#include "text/JsonPlainText.h"

namespace {

// The writer's text of a datagram whose texts need no escapes, its size taken at once and its
// pieces copied in: five appends were a check of the room each.
void AppendPlainDatagram(std::string& text, std::string_view action, std::string_view actionType) {
    constexpr std::string_view kOpen = "{\n    \"actionName\": \"";
    constexpr std::string_view kBetween = "\",\n    \"actionType\": \"";
    constexpr std::string_view kClose = "\"\n}";
    const std::size_t start = text.size();
    text.resize(start + kOpen.size() + action.size() + kBetween.size() + actionType.size() +
                kClose.size());
    char* at = text.data() + start;
    for (const std::string_view piece : {kOpen, action, kBetween, actionType, kClose}) {
        at = std::copy(piece.begin(), piece.end(), at);
    }
}

}  // namespace

CorvaneRemotePlugin::CorvaneRemotePlugin(std::uint16_t sendPort, const std::string& address,
                                         int dialPressesPerSecond)
    : mUDPClient(std::make_unique<UDPClient>(sendPort, address)),
      mCompanionName(address + ":" + std::to_string(sendPort)),
      mWatch(std::make_unique<DatagramWatch>(
          mUDPClient->native_handle(), DatagramWatch::Handlers{[this](int) { OnRefused(); },
                                                               nullptr, [this] { SendQueued(); }})),
      mWakeTimer([this] { OnWake(); }),
      mDialRate(dialPressesPerSecond) {}

CorvaneRemotePlugin::~CorvaneRemotePlugin() = default;

std::string CorvaneRemotePlugin::DatagramText(const std::string& action, const char* actionType) {
    // The usual identifier needs no escaping: write the writer's text directly, without building
    // and walking a JSON value for every key event.
    if (JsonPlainText::Holds(action) && JsonPlainText::Holds(actionType)) {
        std::string text;
        text.reserve(64 + action.size());
        AppendPlainDatagram(text, action, actionType);
        return text;
    }
    json datagram;
    datagram["actionName"] = action;
    datagram["actionType"] = actionType;
    return datagram.dump(4, ' ', false, json::error_handler_t::strict);
}

std::set<std::string> CorvaneRemotePlugin::VisibleContexts() const {
    std::lock_guard<std::mutex> lock(mVisibleContextsMutex);
    return mVisibleContexts.Contexts();
}

void CorvaneRemotePlugin::KeyDownForAction(const std::string& action, const std::string& context,
                                           const json&, const std::string&) {
    BeginEvent();
    SendKeyEvent(action, context, true);
}

void CorvaneRemotePlugin::KeyUpForAction(const std::string& action, const std::string& context,
                                         const json&, const std::string&) {
    BeginEvent();
    SendKeyEvent(action, context, false);
}

void CorvaneRemotePlugin::SendKeyEvent(const std::string& action, const std::string& context,
                                       bool keyDown) {
    const std::string& datagram = KeyDatagram(action, keyDown);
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

const std::string& CorvaneRemotePlugin::KeyDatagram(const std::string& action, bool keyDown) {
    // A key goes down, then up, and most keys share an action: the two datagrams of the last
    // plain action are written once and sent as they are.
    if (action != mPlainAction) {
        if (!JsonPlainText::Holds(action) || action.size() > corvane::kKeptDatagramBytes) {
            mDatagram = DatagramText(action, keyDown ? "keyDown" : "keyUp");
            return mDatagram;
        }
        mPlainAction = action;
        mPlainDown.clear();
        AppendPlainDatagram(mPlainDown, action, "keyDown");
        mPlainUp.clear();
        AppendPlainDatagram(mPlainUp, action, "keyUp");
    }
    if (mDatagram.capacity() > corvane::kKeptDatagramBytes) {
        std::string().swap(mDatagram);  // what a long action left
    }
    return keyDown ? mPlainDown : mPlainUp;
}

bool CorvaneRemotePlugin::TrySend(const std::string& text, const std::string& context,
                                  bool keyDown) {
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
    } else {
        if (!SocketPlatform::IsRefused(error)) {
            ReportSendError(error);
        }
        Carry(mOutage.NotSent(context, keyDown, now));
    }
    ScheduleSettle();
    return true;
}

void CorvaneRemotePlugin::SendQueued() {
    BeginEvent();
    if (!SendWaiting()) {
        AwaitWritable();
        return;
    }
    ReportQueueDrops();
}

bool CorvaneRemotePlugin::SendWaiting() {
    while (!mQueue.Empty()) {
        const SendQueue::Datagram& next = mQueue.Front();
        if (!TrySend(next.text, next.context, next.keyDown)) {
            return false;
        }
        mQueue.Pop();
    }
    return true;
}

void CorvaneRemotePlugin::ReportQueueDrops() {
    if (const std::size_t dropped = mQueue.TakeDropped(); dropped > 0) {
        LogBoth("Companion socket full: " + std::to_string(dropped) + " key datagrams dropped");
    }
}

void CorvaneRemotePlugin::ConnectionDidEnd() {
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

void CorvaneRemotePlugin::AwaitWritable() {
    // A socket found writable that still cannot take the same datagram (a full interface
    // queue) would wake the loop again at once: its next try is paced.
    const bool again = mQueue.NoteFrontWaited();
    mWatch->WaitWritable(std::chrono::milliseconds(again ? corvane::kSendRetryMilliseconds : 0));
}

int CorvaneRemotePlugin::SendDatagram(const std::string& datagram) {
    return mUDPClient->send_message(datagram) >= 0 ? 0 : mUDPClient->send_error();
}

void CorvaneRemotePlugin::WatchSocket() {
    if (mWatchingSocket || mConnectionManager == nullptr) {
        return;
    }
    mWatchingSocket = true;
    mConnectionManager->RunOnLoop(*mWatch);
    mConnectionManager->RunOnLoop(mWakeTimer);
}

void CorvaneRemotePlugin::OnRefused() {
    Carry(mOutage.Refused());
    ScheduleSettle();
}

bool CorvaneRemotePlugin::ReceiveHears() const {
    return mWatch->Hears();
}

void CorvaneRemotePlugin::OnWake() {
    Carry(mOutage.Settle(CompanionOutage::Clock::now(), ReceiveHears()));
    ScheduleSettle();
}

void CorvaneRemotePlugin::ScheduleSettle() {
    if (const auto settle = mOutage.SettleTime(ReceiveHears())) {
        mWakeTimer.WakeAt(*settle);
    }
}

void CorvaneRemotePlugin::ReportSendError(int error) {
    if (mLoggedSendErrors.insert(error).second) {
        LogBoth("Cannot send to " + mCompanionName + ": " + SocketPlatform::ErrorText(error));
    }
}

void CorvaneRemotePlugin::Carry(const CompanionOutage::Decision& decision) {
    if (decision.change == CompanionOutage::Change::Began) {
        LogBoth("Companion not listening on " + mCompanionName);
    } else if (decision.change == CompanionOutage::Change::Ended) {
        LogBoth("Companion listening again on " + mCompanionName);
    }
    if (decision.alert && mConnectionManager != nullptr &&
        !(mEventAlerted && *decision.alert == mEventAlertedKey)) {
        mEventAlerted = true;
        mEventAlertedKey = *decision.alert;
        // A key whose context cannot be serialized gets no alert; the decisions after it must
        // still be carried out, and the loop must not end.
        try {
            mConnectionManager->ShowAlertForContext(*decision.alert);
        } catch (const json::exception&) {
        }
    }
}

void CorvaneRemotePlugin::LogBoth(const std::string& line) {
    Logger::Instance().Write(line);
    if (mConnectionManager != nullptr) {
        try {
            mConnectionManager->LogMessage(line);
        } catch (const json::exception&) {
        }
    }
}

void CorvaneRemotePlugin::WillAppearForAction(const std::string&, const std::string& context,
                                              const json&, const std::string&) {
    std::lock_guard<std::mutex> lock(mVisibleContextsMutex);
    mVisibleContexts.Admit(context);
}

void CorvaneRemotePlugin::WillDisappearForAction(const std::string&, const std::string& context,
                                                 const json&, const std::string&) {
    std::lock_guard<std::mutex> lock(mVisibleContextsMutex);
    mVisibleContexts.Hide(context);
}

void CorvaneRemotePlugin::DeviceDidConnect(const std::string&, const json&) {}

void CorvaneRemotePlugin::DeviceDidDisconnect(const std::string&) {}

void CorvaneRemotePlugin::SendToPlugin(const std::string&, const std::string&, const json&,
                                       const std::string&) {}

void CorvaneRemotePlugin::DialRotateForAction(const std::string& action, const std::string& context,
                                              const json& payload, const std::string&) {
    if (action != DialPresses::kDialAction) {
        return;
    }
    const auto turn = DialPresses::Rotate(payload);
    if (!turn) {
        return;
    }
    const long long count = turn->ticks < 0 ? -turn->ticks : turn->ticks;
    const DialRate::Grant grant =
        mDialRate.Take(turn->presses, count - turn->presses, DialRate::Clock::now());
    if (grant.episodeDropped > 0) {
        Logger::Log("Dial presses dropped: %lld\n", grant.episodeDropped);
    }
    if (grant.beginsEpisode) {
        Logger::Log("Dial turned %lld ticks at once: %d forwarded\n",
                    static_cast<long long>(turn->ticks), grant.presses);
    }
    BeginEvent();
    for (int press = 0; press < grant.presses; ++press) {
        SendKeyEvent(turn->action, context, true);
        SendKeyEvent(turn->action, context, false);
    }
}

void CorvaneRemotePlugin::DialDownForAction(const std::string& action, const std::string& context,
                                            const json&, const std::string&) {
    if (action == DialPresses::kDialAction) {
        BeginEvent();
        SendKeyEvent(DialPresses::kPushAction, context, true);
    }
}

void CorvaneRemotePlugin::DialUpForAction(const std::string& action, const std::string& context,
                                          const json&, const std::string&) {
    if (action == DialPresses::kDialAction) {
        BeginEvent();
        SendKeyEvent(DialPresses::kPushAction, context, false);
    }
}

void CorvaneRemotePlugin::TouchTapForAction(const std::string& action, const std::string& context,
                                            const json&, const std::string&) {
    if (action == DialPresses::kDialAction) {
        BeginEvent();
        SendKeyEvent(DialPresses::kTapAction, context, true);
        SendKeyEvent(DialPresses::kTapAction, context, false);
    }
}

void CorvaneRemotePlugin::SystemDidWakeUp() {
    mOutage.Forget();
}
