#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Common/ESDBasePlugin.h"

/// A key that counts its presses and shows the count as its title. The count lives in the key's
/// settings, which the host keeps: it survives a restart, and the property inspector can change
/// it.
class CounterPlugin : public ESDBasePlugin {
public:
    /// Asks the host for the key's settings; the count arrives in DidReceiveSettingsForAction.
    void WillAppearForAction(const std::string& action, const std::string& context,
                             const json& payload, const std::string& deviceID) override;
    void WillDisappearForAction(const std::string& action, const std::string& context,
                                const json& payload, const std::string& deviceID) override;
    /// Counts the press, stores the new count in the key's settings and shows it.
    void KeyDownForAction(const std::string& action, const std::string& context,
                          const json& payload, const std::string& deviceID) override;
    /// Takes the count from the settings (the answer to getSettings, or a change made in the
    /// property inspector) and shows it.
    void DidReceiveSettingsForAction(const std::string& action, const std::string& context,
                                     const json& payload, const std::string& deviceID) override;

    void KeyUpForAction(const std::string&, const std::string&, const json&,
                        const std::string&) override {}
    void DeviceDidConnect(const std::string&, const json&) override {}
    void DeviceDidDisconnect(const std::string&) override {}
    void SendToPlugin(const std::string&, const std::string&, const json&,
                      const std::string&) override {}

    /// The "count" of a key's settings: 0 when it is missing or no whole number.
    static std::int64_t CountOf(const json& settings);

private:
    /// The settings of each key shown, by context: the count, and whatever else the property
    /// inspector keeps there, which a new count must not lose.
    std::map<std::string, json> mSettings;

    void Show(const std::string& context, const json& settings);
};
