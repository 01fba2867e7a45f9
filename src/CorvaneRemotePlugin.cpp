#include "CorvaneRemotePlugin.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "UDPClient.h"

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
    : mUDPClient(std::make_unique<UDPClient>(static_cast<std::uint16_t>(sendPort), address)) {}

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

void CorvaneRemotePlugin::KeyDownForAction(const std::string& action, const std::string&,
                                           const json&, const std::string&) {
    mUDPClient->send_message(DatagramText(action, "keyDown"));
}

void CorvaneRemotePlugin::KeyUpForAction(const std::string& action, const std::string&, const json&,
                                         const std::string&) {
    mUDPClient->send_message(DatagramText(action, "keyUp"));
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
