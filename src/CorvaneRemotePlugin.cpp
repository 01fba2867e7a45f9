#include "CorvaneRemotePlugin.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/JsonPlainText.h"
#include "base/TextPieces.h"
#include "logging/Logger.h"
#include "remote/DialPresses.h"
#include "remote/KeySender.h"

namespace {

// The writer's text of a datagram whose texts need no escapes.
void AppendPlainDatagram(std::string& text, std::string_view action, std::string_view actionType) {
    constexpr std::string_view kOpen = "{\n    \"actionName\": \"";
    constexpr std::string_view kBetween = "\",\n    \"actionType\": \"";
    constexpr std::string_view kClose = "\"\n}";
    TextPieces::Append(text, kOpen, action, kBetween, actionType, kClose);
}

}  // namespace

CorvaneRemotePlugin::CorvaneRemotePlugin(std::uint16_t sendPort, const std::string& address,
                                         int dialPressesPerSecond)
    : CorvaneRemotePlugin(std::make_unique<KeySender>(sendPort, address), dialPressesPerSecond) {}

CorvaneRemotePlugin::CorvaneRemotePlugin(std::unique_ptr<KeySender> sender,
                                         int dialPressesPerSecond)
    : mSender(std::move(sender)), mDialRate(dialPressesPerSecond) {}

// Defined here because the header only forward-declares UDPClient and DatagramWatch, and
// unique_ptr needs the complete types to delete them.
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

void CorvaneRemotePlugin::BeginEvent() {
    mSender->BeginEvent(mConnectionManager);
}

void CorvaneRemotePlugin::SendKeyEvent(const std::string& action, const std::string& context,
                                       bool keyDown) {
    mSender->Send(KeyDatagram(action, keyDown), context, keyDown);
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

void CorvaneRemotePlugin::ConnectionDidEnd() {
    mSender->SendRemaining();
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
    // The direction is already in turn->action, so only the size counts here. With -12 ticks and
    // 10 presses, Take gets 10 wanted and 2 left over.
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
    // Once for the whole turn, not per press, so the turn shares one alert. A grant of 3 presses
    // sends 6 datagrams, down and up alternating.
    BeginEvent();
    for (int press = 0; press < grant.presses; ++press) {
        SendKeyEvent(turn->action, context, true);
        SendKeyEvent(turn->action, context, false);
    }
}

// A push keeps its real length: down goes out here and up from DialUpForAction.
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

// A tap arrives as one call, so both halves are sent here; otherwise the key would stay down for
// the receiver.
void CorvaneRemotePlugin::TouchTapForAction(const std::string& action, const std::string& context,
                                            const json&, const std::string&) {
    if (action == DialPresses::kDialAction) {
        BeginEvent();
        SendKeyEvent(DialPresses::kTapAction, context, true);
        SendKeyEvent(DialPresses::kTapAction, context, false);
    }
}

void CorvaneRemotePlugin::SystemDidWakeUp() {
    mSender->Forget();
}
