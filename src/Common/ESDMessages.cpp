#include "Common/ESDMessages.h"

#include <string_view>

#include "base/JsonPlainText.h"
#include "base/TextPieces.h"

namespace {

constexpr const char* kImagePrefix = "data:image/png;base64,";

// A key's command without a payload. The usual context needs no escapes: its text is written
// directly, as the JSON library writes it (members in name order), without building a value.
std::string KeyCommand(const char* event, const std::string& context) {
    if (!JsonPlainText::Holds(context)) {
        return json{{"event", event}, {"context", context}}.dump();
    }
    // Written into memory of its final size at once.
    constexpr std::string_view kOpen = R"({"context":")";
    constexpr std::string_view kMiddle = R"(","event":")";
    constexpr std::string_view kClose = R"("})";
    std::string text;
    TextPieces::Append(text, kOpen, std::string_view(context), kMiddle, std::string_view(event),
                       kClose);
    return text;
}

// The payload goes in as it is, whatever its JSON type: a null one is written as "payload":null,
// not left out.
std::string KeyCommand(const char* event, const std::string& context, const json& payload) {
    return json{{"event", event}, {"context", context}, {"payload", payload}}.dump();
}

std::string ImageText(const std::string& imageData) {
    const std::string prefix = kImagePrefix;
    // Empty data stays empty rather than becoming a bare prefix. Data shorter than the prefix
    // compares as different, so "iVBO" turns into "data:image/png;base64,iVBO", while text that
    // already starts with the prefix does not get it twice.
    if (imageData.empty() || imageData.compare(0, prefix.size(), prefix) == 0) {
        return imageData;
    }
    return prefix + imageData;
}

}  // namespace

std::string ESDMessages::Registration(const std::string& registerEvent,
                                      const std::string& pluginUUID) {
    return json{{"event", registerEvent}, {"uuid", pluginUUID}}.dump();
}

std::string ESDMessages::SetTitle(const std::string& title, const std::string& context,
                                  int target) {
    return KeyCommand("setTitle", context, {{"title", title}, {"target", target}});
}

std::string ESDMessages::SetImage(const std::string& imageData, const std::string& context,
                                  int target) {
    return KeyCommand("setImage", context, {{"image", ImageText(imageData)}, {"target", target}});
}

std::string ESDMessages::ShowAlert(const std::string& context) {
    return KeyCommand("showAlert", context);
}

std::string ESDMessages::ShowOk(const std::string& context) {
    return KeyCommand("showOk", context);
}

std::string ESDMessages::SetSettings(const json& settings, const std::string& context) {
    return KeyCommand("setSettings", context, settings);
}

std::string ESDMessages::SetState(int state, const std::string& context) {
    // The double braces matter: the inner pair starts with a string, so the library makes an
    // object, {"state":1} for state 1. Single braces would give the array ["state",1].
    return KeyCommand("setState", context, {{"state", state}});
}

std::string ESDMessages::SendToPropertyInspector(const std::string& action,
                                                 const std::string& context, const json& payload) {
    return json{{"event", "sendToPropertyInspector"},
                {"context", context},
                {"action", action},
                {"payload", payload}}
        .dump();
}

std::string ESDMessages::SwitchToProfile(const std::string& pluginUUID, const std::string& deviceID,
                                         const std::string& profileName) {
    if (deviceID.empty()) {
        return "";
    }
    // Here the context is the plugin's own UUID, not a key; the device says where to switch.
    json message = {{"event", "switchToProfile"}, {"context", pluginUUID}, {"device", deviceID}};
    // Without a profile name the message goes out with no payload at all, instead of one holding
    // an empty name.
    if (!profileName.empty()) {
        message["payload"] = {{"profile", profileName}};
    }
    return message.dump();
}

std::string ESDMessages::LogMessage(const std::string& message) {
    if (message.empty()) {
        return "";
    }
    return json{{"event", "logMessage"}, {"payload", {{"message", message}}}}.dump();
}

std::string ESDMessages::SetFeedback(const json& payload, const std::string& context) {
    return KeyCommand("setFeedback", context, payload);
}

std::string ESDMessages::SetFeedbackLayout(const std::string& layout, const std::string& context) {
    return KeyCommand("setFeedbackLayout", context, {{"layout", layout}});
}

std::string ESDMessages::SetTriggerDescription(const json& payload, const std::string& context) {
    return KeyCommand("setTriggerDescription", context, payload);
}

std::string ESDMessages::GetSettings(const std::string& context) {
    return KeyCommand("getSettings", context);
}

std::string ESDMessages::GetGlobalSettings(const std::string& pluginUUID) {
    // Global settings are shared by the whole plugin, so its UUID stands where a key's context
    // would.
    return KeyCommand("getGlobalSettings", pluginUUID);
}

std::string ESDMessages::SetGlobalSettings(const json& settings, const std::string& pluginUUID) {
    return KeyCommand("setGlobalSettings", pluginUUID, settings);
}

std::string ESDMessages::OpenUrl(const std::string& url) {
    return json{{"event", "openUrl"}, {"payload", {{"url", url}}}}.dump();
}
