/*
 * Stands in for a real plugin in tests: the overrides of the base class's handlers turn their
 * arguments into one line of text and append it to a shared list, so a test can check which
 * handlers ran, in what order and with what values. Handlers that get an action, a context, a
 * payload and a device pass through one private helper, which also holds the deliberate failure.
 * The others build their line themselves and have no such failure. Entries are only ever appended
 * here, so a test that wants a fresh start clears the list itself.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "Common/ESDBasePlugin.h"

/// A plugin that writes down every call as "Handler|arguments..." (JSON values dumped), and
/// throws from the handler of the action "throw".
class RecordingPlugin : public ESDBasePlugin {
public:
    // In order of arrival. No lock guards it, so a test whose handlers run on another thread must
    // synchronise with that thread before reading.
    std::vector<std::string> calls;
    /// What ReadsEventObjects answers.
    bool readsObjects = true;

    // Reads the field on each call, so a test can change the answer between two events on the same
    // object.
    bool ReadsEventObjects() const override { return readsObjects; }

    // Opens the inherited pointer to tests as it stands, without a check for null.
    ESDConnectionManager* ConnectionManager() const { return mConnectionManager; }

    // The entry drops the "ForAction" ending: tests look for "KeyDown|", not "KeyDownForAction|".
    void KeyDownForAction(const std::string& action, const std::string& context,
                          const json& payload, const std::string& deviceID) override {
        Record("KeyDown", action, context, payload, deviceID);
    }
    void KeyUpForAction(const std::string& action, const std::string& context, const json& payload,
                        const std::string& deviceID) override {
        Record("KeyUp", action, context, payload, deviceID);
    }
    void WillAppearForAction(const std::string& action, const std::string& context,
                             const json& payload, const std::string& deviceID) override {
        Record("WillAppear", action, context, payload, deviceID);
    }
    void WillDisappearForAction(const std::string& action, const std::string& context,
                                const json& payload, const std::string& deviceID) override {
        Record("WillDisappear", action, context, payload, deviceID);
    }
    // There is no action here, so a device named "throw" is recorded like any other.
    void DeviceDidConnect(const std::string& deviceID, const json& deviceInfo) override {
        calls.push_back("DeviceDidConnect|" + deviceID + "|" + deviceInfo.dump());
    }
    void DeviceDidDisconnect(const std::string& deviceID) override {
        calls.push_back("DeviceDidDisconnect|" + deviceID);
    }
    void SendToPlugin(const std::string& action, const std::string& context, const json& payload,
                      const std::string& deviceID) override {
        Record("SendToPlugin", action, context, payload, deviceID);
    }
    void DialRotateForAction(const std::string& action, const std::string& context,
                             const json& payload, const std::string& deviceID) override {
        Record("DialRotate", action, context, payload, deviceID);
    }
    void DialDownForAction(const std::string& action, const std::string& context,
                           const json& payload, const std::string& deviceID) override {
        Record("DialDown", action, context, payload, deviceID);
    }
    void DialUpForAction(const std::string& action, const std::string& context, const json& payload,
                         const std::string& deviceID) override {
        Record("DialUp", action, context, payload, deviceID);
    }
    void TouchTapForAction(const std::string& action, const std::string& context,
                           const json& payload, const std::string& deviceID) override {
        Record("TouchTap", action, context, payload, deviceID);
    }
    void DidReceiveSettingsForAction(const std::string& action, const std::string& context,
                                     const json& payload, const std::string& deviceID) override {
        Record("DidReceiveSettings", action, context, payload, deviceID);
    }
    // Carries the payload alone, so the entry has a single bar before the JSON text.
    void DidReceiveGlobalSettings(const json& payload) override {
        calls.push_back("DidReceiveGlobalSettings|" + payload.dump());
    }
    void TitleParametersDidChangeForAction(const std::string& action, const std::string& context,
                                           const json& payload,
                                           const std::string& deviceID) override {
        Record("TitleParametersDidChange", action, context, payload, deviceID);
    }
    // Has no payload and so bypasses Record: the action "throw" is written down here and raises
    // nothing.
    void PropertyInspectorDidAppearForAction(const std::string& action, const std::string& context,
                                             const std::string& deviceID) override {
        calls.push_back("PropertyInspectorDidAppear|" + action + "|" + context + "|" + deviceID);
    }
    void PropertyInspectorDidDisappearForAction(const std::string& action,
                                                const std::string& context,
                                                const std::string& deviceID) override {
        calls.push_back("PropertyInspectorDidDisappear|" + action + "|" + context + "|" + deviceID);
    }
    void ApplicationDidLaunch(const std::string& application) override {
        calls.push_back("ApplicationDidLaunch|" + application);
    }
    void ApplicationDidTerminate(const std::string& application) override {
        calls.push_back("ApplicationDidTerminate|" + application);
    }
    // Without arguments the entry is the bare name, with no bar after it.
    void SystemDidWakeUp() override { calls.push_back("SystemDidWakeUp"); }
    void DidReceiveDeepLink(const std::string& url) override {
        calls.push_back("DidReceiveDeepLink|" + url);
    }

private:
    void Record(const std::string& handler, const std::string& action, const std::string& context,
                const json& payload, const std::string& deviceID) {
        // Checked before the append, so a call that throws leaves no entry. The match is exact:
        // "throw2" is recorded normally.
        if (action == "throw") {
            throw std::runtime_error("handler failed");
        }
        // Action "a", context "c", payload {"state":0} and device "d" give
        // KeyDown|a|c|{"state":0}|d. Bars inside values are not escaped, so compare whole entries
        // instead of splitting them. An empty value keeps its place between the bars.
        calls.push_back(handler + "|" + action + "|" + context + "|" + payload.dump() + "|" +
                        deviceID);
    }
};
