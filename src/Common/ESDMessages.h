#pragma once

#include <string>

#include "Common/EPLJSONUtils.h"

/// The texts the plugin sends to the host, built without a connection so they can be checked.
/// Each is compact JSON with members in name order; every builder raises the JSON library's
/// type error for a string that is not valid UTF-8.
class ESDMessages {
public:
    /// {"event":<registerEvent>,"uuid":<pluginUUID>}.
    static std::string Registration(const std::string& registerEvent,
                                    const std::string& pluginUUID);

    /// "setTitle" of the key `context`, shown on `target`.
    static std::string SetTitle(const std::string& title, const std::string& context, int target);

    /// "setImage" of the key `context`; base64 PNG data gets its data-URL prefix when it lacks
    /// one.
    static std::string SetImage(const std::string& imageData, const std::string& context,
                                int target);

    /// "showAlert" on the key `context`.
    static std::string ShowAlert(const std::string& context);

    /// "showOk" on the key `context`.
    static std::string ShowOk(const std::string& context);

    /// "setSettings" of the key `context`; `settings` is passed through as the payload.
    static std::string SetSettings(const json& settings, const std::string& context);

    /// "setState" of the key `context`.
    static std::string SetState(int state, const std::string& context);

    /// "sendToPropertyInspector" of the key `context`.
    static std::string SendToPropertyInspector(const std::string& action,
                                               const std::string& context, const json& payload);

    /// "switchToProfile" on `deviceID`, with the plugin UUID as context; "" (nothing to send)
    /// for an empty device ID.
    static std::string SwitchToProfile(const std::string& pluginUUID, const std::string& deviceID,
                                       const std::string& profileName);

    /// "logMessage" for the host's log; "" (nothing to send) for an empty message.
    static std::string LogMessage(const std::string& message);

    /// "setFeedback" of the dial `context`: `payload` (values for its display's layout) is
    /// passed through.
    static std::string SetFeedback(const json& payload, const std::string& context);

    /// "setFeedbackLayout" of the dial `context`: the layout its display shows.
    static std::string SetFeedbackLayout(const std::string& layout, const std::string& context);

    /// "setTriggerDescription" of the dial `context`: `payload` (what turning, pushing and
    /// touching it do) is passed through.
    static std::string SetTriggerDescription(const json& payload, const std::string& context);

    /// "getSettings" of the key `context`; the host answers with "didReceiveSettings".
    static std::string GetSettings(const std::string& context);

    /// "getGlobalSettings", with the plugin UUID as context; the host answers with
    /// "didReceiveGlobalSettings".
    static std::string GetGlobalSettings(const std::string& pluginUUID);

    /// "setGlobalSettings", with the plugin UUID as context; `settings` is passed through as
    /// the payload.
    static std::string SetGlobalSettings(const json& settings, const std::string& pluginUUID);

    /// "openUrl": the host opens `url` in the user's browser.
    static std::string OpenUrl(const std::string& url);
};
