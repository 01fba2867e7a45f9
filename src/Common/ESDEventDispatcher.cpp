#include "Common/ESDEventDispatcher.h"

#include "Common/ESDBasePlugin.h"
#include "Common/ESDEventScanner.h"

void ESDEventDispatcher::Dispatch(std::string_view message, ESDBasePlugin& plugin) {
    const ESDEventFields fields = ESDEventScanner::Read(message, plugin.ReadsEventObjects());
    const std::string& event = fields.event;
    const std::string& action = fields.action;
    const std::string& context = fields.context;
    const std::string& deviceID = fields.device;
    const json& payload = fields.payload;

    if (event == "keyDown") {
        plugin.KeyDownForAction(action, context, payload, deviceID);
    } else if (event == "keyUp") {
        plugin.KeyUpForAction(action, context, payload, deviceID);
    } else if (event == "willAppear") {
        plugin.WillAppearForAction(action, context, payload, deviceID);
    } else if (event == "willDisappear") {
        plugin.WillDisappearForAction(action, context, payload, deviceID);
    } else if (event == "deviceDidConnect") {
        plugin.DeviceDidConnect(deviceID, fields.deviceInfo);
    } else if (event == "deviceDidDisconnect") {
        plugin.DeviceDidDisconnect(deviceID);
    } else if (event == "sendToPlugin") {
        plugin.SendToPlugin(action, context, payload, deviceID);
    }
}
