#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

/// What a plugin can do on its connection to the host: the commands, and timers on the
/// connection's event loop. Light to include: a plugin's own header can call all of it.
/// Call it from the plugin's handlers (the loop's thread) only.
class ESDPluginConnection {
public:
    /// Names a timer, for cancelling it; 0 is no timer.
    using TimerID = std::uint64_t;

    virtual ~ESDPluginConnection() = default;

    // Commands to the host. Each sends one text frame and waits for no answer; before the
    // connection is open or after it has ended, they are dropped (the first one before it is
    // open is logged). A string that is not valid UTF-8 raises the JSON library's type error and
    // sends nothing. A command that only replaces what an earlier one set (a title, an image,
    // a state, settings, a dial's display) takes that one's place while it still waits for a
    // host that does not read.

    /// Shows `title` on the key `context`; `target` is passed through to the host.
    virtual void SetTitle(const std::string& title, const std::string& context, int target) = 0;
    /// Shows `imageData` (base64 PNG, with or without its data-URL prefix) on the key `context`.
    virtual void SetImage(const std::string& imageData, const std::string& context, int target) = 0;
    /// Has the host show an alert sign on the key `context`.
    virtual void ShowAlertForContext(const std::string& context) = 0;
    /// Has the host show an OK sign on the key `context`.
    virtual void ShowOKForContext(const std::string& context) = 0;
    /// Stores `settings` as the settings of the key `context`.
    virtual void SetSettings(const nlohmann::json& settings, const std::string& context) = 0;
    /// Puts the key `context` into `state`.
    virtual void SetState(int state, const std::string& context) = 0;
    /// Sends `payload` to the property inspector of the key `context`.
    virtual void SendToPropertyInspector(const std::string& action, const std::string& context,
                                         const nlohmann::json& payload) = 0;
    /// Switches `deviceID` to the profile `profileName`; an empty device ID sends nothing.
    virtual void SwitchToProfile(const std::string& deviceID, const std::string& profileName) = 0;
    /// Writes `message` to the host's log; an empty message sends nothing.
    virtual void LogMessage(const std::string& message) = 0;
    /// Sets values shown on the display of the dial `context` (passed through as the payload).
    virtual void SetFeedback(const nlohmann::json& payload, const std::string& context) = 0;
    /// Has the display of the dial `context` show `layout`.
    virtual void SetFeedbackLayout(const std::string& layout, const std::string& context) = 0;
    /// Sets what turning, pushing and touching the dial `context` are said to do.
    virtual void SetTriggerDescription(const nlohmann::json& payload,
                                       const std::string& context) = 0;
    /// Asks for the settings of the key `context`; they come in DidReceiveSettingsForAction.
    virtual void GetSettings(const std::string& context) = 0;
    /// Asks for the plugin's global settings; they come in DidReceiveGlobalSettings.
    virtual void GetGlobalSettings() = 0;
    /// Stores `settings` as the plugin's global settings, shared by all its keys.
    virtual void SetGlobalSettings(const nlohmann::json& settings) = 0;
    /// Has the host open `url` in the user's browser.
    virtual void OpenUrl(const std::string& url) = 0;

    // Timers. Their callbacks run on the loop's thread, like every handler; what they throw is
    // logged and dropped as a handler's error is. Every timer ends with the connection; one
    // started before the loop runs counts from the loop's start, one started after the
    // connection has ended never runs (and is 0).

    /// Runs `callback` once, `delay` from now. A `context` ties the timer to that key, for
    /// CancelTimers.
    virtual TimerID StartTimer(std::chrono::milliseconds delay, std::function<void()> callback,
                               const std::string& context) = 0;
    /// Runs `callback` every `interval` (at least 1 ms) from now until cancelled, on a steady
    /// beat: a late run does not push the next ones back.
    virtual TimerID StartRepeatingTimer(std::chrono::milliseconds interval,
                                        std::function<void()> callback,
                                        const std::string& context) = 0;
    /// Cancels the timer `timer`: its callback does not run again. An ended or unknown timer
    /// is ignored.
    virtual void CancelTimer(TimerID timer) = 0;
    /// Cancels every timer tied to the key `context` (a key that disappears, for instance).
    virtual void CancelTimers(const std::string& context) = 0;

protected:
    ESDPluginConnection() = default;
    ESDPluginConnection(const ESDPluginConnection&) = default;
    ESDPluginConnection& operator=(const ESDPluginConnection&) = default;
};
