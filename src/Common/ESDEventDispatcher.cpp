#include "ESDEventDispatcher.h"

#include "EPLJSONUtils.h"
#include "ESDBasePlugin.h"

void ESDEventDispatcher::Dispatch(std::string_view message, ESDBasePlugin& plugin) {
    const json source = EPLJSONUtils::Parse(message);
    const std::string event = EPLJSONUtils::GetStringByName(source, "event");
    const std::string context = EPLJSONUtils::GetStringByName(source, "context");
    const std::string action = EPLJSONUtils::GetStringByName(source, "action");
    const std::string deviceID = EPLJSONUtils::GetStringByName(source, "device");
    json payload;
    EPLJSONUtils::GetObjectByName(source, "payload", payload);

    if (event == "keyDown") {
        plugin.KeyDownForAction(action, context, payload, deviceID);
    } else if (event == "keyUp") {
        plugin.KeyUpForAction(action, context, payload, deviceID);
    } else if (event == "willAppear") {
        plugin.WillAppearForAction(action, context, payload, deviceID);
    } else if (event == "willDisappear") {
        plugin.WillDisappearForAction(action, context, payload, deviceID);
    } else if (event == "deviceDidConnect") {
        json deviceInfo;
        EPLJSONUtils::GetObjectByName(source, "deviceInfo", deviceInfo);
        plugin.DeviceDidConnect(deviceID, deviceInfo);
    } else if (event == "deviceDidDisconnect") {
        plugin.DeviceDidDisconnect(deviceID);
    } else if (event == "sendToPlugin") {
        plugin.SendToPlugin(action, context, payload, deviceID);
    }
}
