/*
 * Builds the JSON text of events as a host sends them to a plugin, and reads the event name and
 * the registration out of frames. Key and dial events put together a payload and pass it to Event,
 * which adds the action, context and device. The only state that changes is the two maps that give
 * contexts their places, so the order in which contexts first appear decides their coordinates.
 * Nothing is sent here; callers get the text.
 */
#include "devkit/HostEvents.h"

#include <utility>

// Both counts must be above zero: Coordinates takes remainders by their product and by the
// columns.
HostEvents::HostEvents(std::string deviceID, int columns, int rows)
    : mDeviceID(std::move(deviceID)), mColumns(columns), mRows(rows) {}

json HostEvents::DeviceInfo(int columns, int rows) {
    return {{"name", kDeviceName},
            {"size", {{"columns", columns}, {"rows", rows}}},
            {"type", kDeviceType}};
}

json HostEvents::Coordinates(const std::string& context) {
    // The size is read before the insertion, so the first context gets 0. A known context keeps
    // its place, as emplace then changes nothing. Once the device is full, places repeat: with 5 ×
    // 3 keys the 16th context gets 15 % 15 = 0, the first key again.
    const auto [entry, added] =
        mPositions.emplace(context, static_cast<int>(mPositions.size()) % (mColumns * mRows));
    (void)added;
    // Places run along the rows: with 5 columns, place 7 is column 2, row 1.
    return {{"column", entry->second % mColumns}, {"row", entry->second / mColumns}};
}

std::string HostEvents::KeyEvent(const std::string& event, const std::string& action,
                                 const std::string& context, const json& settings) {
    const json payload = {{"coordinates", Coordinates(context)},
                          {"isInMultiAction", false},
                          {"settings", settings},
                          {"state", 0}};
    return Event(event, action, context, payload);
}

std::string HostEvents::DialEvent(const std::string& event, const std::string& action,
                                  const std::string& context, const json& members,
                                  const json& settings) {
    // Dials are counted in a map of their own, so they use up no key places. With four dials the
    // fifth context gets 4 % 4 = 0 and shares the first dial.
    const auto [entry, added] =
        mDialPositions.emplace(context, static_cast<int>(mDialPositions.size()) % kDials);
    (void)added;
    json payload = members;
    // Set after the members are copied, so that these three win over members of the same name.
    payload["controller"] = "Encoder";
    payload["coordinates"] = {{"column", entry->second}, {"row", 0}};
    payload["settings"] = settings;
    return Event(event, action, context, payload);
}

std::string HostEvents::DialRotate(const std::string& action, const std::string& context, int ticks,
                                   const json& settings) {
    return DialEvent("dialRotate", action, context, {{"pressed", false}, {"ticks", ticks}},
                     settings);
}

std::string HostEvents::TouchTap(const std::string& action, const std::string& context,
                                 const json& settings) {
    return DialEvent("touchTap", action, context,
                     {{"hold", false}, {"tapPos", json::array({100, 50})}}, settings);
}

std::string HostEvents::DeviceDidConnect(const std::string& device) const {
    return json{{"device", device},
                {"deviceInfo", DeviceInfo(mColumns, mRows)},
                {"event", "deviceDidConnect"}}
        .dump();
}

std::string HostEvents::DeviceDidDisconnect(const std::string& device) const {
    return json{{"device", device}, {"event", "deviceDidDisconnect"}}.dump();
}

std::string HostEvents::SendToPlugin(const std::string& action, const std::string& context,
                                     const std::string& payload) const {
    // The payload text is parsed so that it goes in as JSON and not as a quoted string; parse
    // raises an exception when the text is not valid JSON.
    return json{{"action", action},
                {"context", context},
                {"event", "sendToPlugin"},
                {"payload", json::parse(payload)}}
        .dump();
}

std::string HostEvents::DidReceiveSettings(const std::string& action, const std::string& context,
                                           const std::string& settings) {
    // The context is looked up among the keys, so one first seen here takes the next key place.
    // Settings that are not valid JSON make parse raise.
    const json payload = {{"coordinates", Coordinates(context)},
                          {"isInMultiAction", false},
                          {"settings", json::parse(settings)}};
    return Event("didReceiveSettings", action, context, payload);
}

std::string HostEvents::DidReceiveGlobalSettings(const std::string& settings) {
    return json{{"event", "didReceiveGlobalSettings"},
                {"payload", {{"settings", json::parse(settings)}}}}
        .dump();
}

std::string HostEvents::TitleParametersDidChange(const std::string& action,
                                                 const std::string& context,
                                                 const std::string& title) {
    const json parameters = {{"fontFamily", ""},       {"fontSize", 12},
                             {"fontStyle", "Regular"}, {"fontUnderline", false},
                             {"showTitle", true},      {"titleAlignment", "bottom"},
                             {"titleColor", "#ffffff"}};
    // The settings are empty whatever the key was given before, as none are kept between calls.
    const json payload = {{"coordinates", Coordinates(context)},
                          {"settings", json::object()},
                          {"state", 0},
                          {"title", title},
                          {"titleParameters", parameters}};
    return Event("titleParametersDidChange", action, context, payload);
}

std::string HostEvents::PropertyInspectorEvent(const std::string& event, const std::string& action,
                                               const std::string& context) const {
    // Without a payload there are no coordinates, so a new context takes no place here.
    return json{{"action", action}, {"context", context}, {"device", mDeviceID}, {"event", event}}
        .dump();
}

std::string HostEvents::ApplicationEvent(const std::string& event, const std::string& application) {
    return json{{"event", event}, {"payload", {{"application", application}}}}.dump();
}

std::string HostEvents::SystemDidWakeUp() {
    return json{{"event", "systemDidWakeUp"}}.dump();
}

std::string HostEvents::DidReceiveDeepLink(const std::string& url) {
    return json{{"event", "didReceiveDeepLink"}, {"payload", {{"url", url}}}}.dump();
}

std::string HostEvents::EventName(const std::string& frame) {
    return EPLJSONUtils::GetStringByName(json::parse(frame, nullptr, false), "event");
}

std::string HostEvents::CheckRegistration(const std::string& message,
                                          const std::string& registerEvent,
                                          const std::string& uuid) {
    // Text that does not parse becomes a discarded value instead of raising; that is no object
    // either, so the first check covers both cases. The first mismatch is the one reported, and
    // further members are ignored.
    const json registration = json::parse(message, nullptr, false);
    if (!registration.is_object()) {
        return "the registration is not a JSON object";
    }
    if (EPLJSONUtils::GetStringByName(registration, "event") != registerEvent) {
        return "its \"event\" is not \"" + registerEvent + "\"";
    }
    if (EPLJSONUtils::GetStringByName(registration, "uuid") != uuid) {
        return "its \"uuid\" is not the plugin UUID " + uuid;
    }
    return "";
}

std::string HostEvents::Event(const std::string& event, const std::string& action,
                              const std::string& context, const json& payload) const {
    return json{{"action", action},
                {"context", context},
                {"device", mDeviceID},
                {"event", event},
                {"payload", payload}}
        .dump();
}
