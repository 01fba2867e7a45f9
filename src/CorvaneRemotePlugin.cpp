#include "CorvaneRemotePlugin.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "Common/ESDConnectionManager.h"
#include "Common/Logger.h"
#include "DatagramWatch.h"
#include "DialPresses.h"
#include "UDPClient.h"
#include "platform/SocketPlatform.h"

namespace {

// Text the JSON writer copies as it is: printable ASCII without a quote or a backslash.
bool NeedsNoEscape(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return byte >= 0x20 && byte <= 0x7e && byte != '"' && byte != '\\';
    });
}

}  // namespace

CorvaneRemotePlugin::CorvaneRemotePlugin(int sendPort, const std::string& address)
    : mUDPClient(std::make_unique<UDPClient>(static_cast<std::uint16_t>(sendPort), address)),
      mCompanionName(address + ":" + std::to_string(static_cast<std::uint16_t>(sendPort))),
      mWatch(std::make_unique<DatagramWatch>(
          mUDPClient->native_handle(), [this](int error) { OnRefused(error); },
          [this] { OnWake(); })) {}

CorvaneRemotePlugin::~CorvaneRemotePlugin() = default;

std::string CorvaneRemotePlugin::DatagramText(const std::string& action, const char* actionType) {
    // The usual identifier needs no escaping: write the writer's text directly, without building
    // and walking a JSON value for every key event.
    if (NeedsNoEscape(action) && NeedsNoEscape(actionType)) {
        std::string text;
        text.reserve(64 + action.size());
        text.append("{\n    \"actionName\": \"").append(action);
        text.append("\",\n    \"actionType\": \"").append(actionType).append("\"\n}");
        return text;
    }
    json datagram;
    datagram["actionName"] = action;
    datagram["actionType"] = actionType;
    return datagram.dump(4, ' ', false, json::error_handler_t::strict);
}

std::set<std::string> CorvaneRemotePlugin::VisibleContexts() const {
    std::lock_guard<std::mutex> lock(mVisibleContextsMutex);
    return mVisibleContexts;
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
    const std::string datagram = DatagramText(action, keyDown ? "keyDown" : "keyUp");
    WatchSocket();
    const bool sent = mUDPClient->send_message(datagram) >= 0;
    const int error = mUDPClient->send_error();
    const auto now = CompanionOutage::Clock::now();
    // Refusals this send found belong to datagrams sent before it.
    for (int found = mUDPClient->take_send_refusals(); found > 0; --found) {
        Carry(mOutage.Refused());
    }
    if (sent) {
        mLoggedSendErrors.clear();
        Carry(mOutage.Sent(context, keyDown, now));
    } else {
        if (!SocketPlatform::IsRefused(error)) {
            ReportSendError(error);
        }
        Carry(mOutage.NotSent(context, keyDown, now));
    }
    ScheduleSettle();
}

void CorvaneRemotePlugin::WatchSocket() {
    if (mWatchingSocket || mConnectionManager == nullptr) {
        return;
    }
    mWatchingSocket = true;
    mConnectionManager->WatchForErrors(*mWatch);
}

void CorvaneRemotePlugin::OnRefused(int error) {
    if (SocketPlatform::ReceiveDeafAfter(error)) {
        mOutage.ReceiveStoppedHearing();
    }
    Carry(mOutage.Refused());
    ScheduleSettle();
}

void CorvaneRemotePlugin::OnWake() {
    Carry(mOutage.Settle(CompanionOutage::Clock::now()));
    ScheduleSettle();
}

void CorvaneRemotePlugin::ScheduleSettle() {
    if (const auto settle = mOutage.SettleTime()) {
        mWatch->WakeAt(*settle);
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
    if (decision.alert && mConnectionManager != nullptr && decision.alert != mEventAlerted) {
        mEventAlerted = decision.alert;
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
    mVisibleContexts.insert(context);
}

void CorvaneRemotePlugin::WillDisappearForAction(const std::string&, const std::string& context,
                                                 const json&, const std::string&) {
    std::lock_guard<std::mutex> lock(mVisibleContextsMutex);
    mVisibleContexts.erase(context);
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
    if (turn->capped) {
        Logger::Log("Dial turned %lld ticks at once: %d forwarded\n",
                    static_cast<long long>(turn->ticks), turn->presses);
    }
    BeginEvent();
    for (int press = 0; press < turn->presses; ++press) {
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
