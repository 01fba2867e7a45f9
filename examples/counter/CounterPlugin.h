#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "Common/ESDPlugin.h"
#include "Common/ShownKeys.h"

/// A key that counts its presses and shows the count as its title; held for two seconds, it
/// starts again from 0. The count lives in the key's settings, which the host keeps: it
/// survives a restart, and the property inspector can change it.
class CounterPlugin : public ESDPlugin {
public:
    /// How long a key is held to start its count again.
    static constexpr std::chrono::milliseconds kResetAfter{2000};

    /// Tells the host's log how to use the counter: the first moment commands reach the host.
    void PluginDidRegister() override;
    /// Asks the host for the key's settings; the count arrives in DidReceiveSettingsForAction.
    void WillAppearForAction(const std::string& action, const std::string& context,
                             const json& payload, const std::string& deviceID) override;
    /// Forgets the key, and its reset if it was being held.
    void WillDisappearForAction(const std::string& action, const std::string& context,
                                const json& payload, const std::string& deviceID) override;
    /// Counts the press, stores the new count in the key's settings and shows it; a hold that
    /// lasts kResetAfter then sets the count to 0.
    void KeyDownForAction(const std::string& action, const std::string& context,
                          const json& payload, const std::string& deviceID) override;
    /// A release before kResetAfter keeps the count.
    void KeyUpForAction(const std::string& action, const std::string& context, const json& payload,
                        const std::string& deviceID) override;
    /// Takes the count from the settings (the answer to getSettings, or a change made in the
    /// property inspector) and shows it.
    void DidReceiveSettingsForAction(const std::string& action, const std::string& context,
                                     const json& payload, const std::string& deviceID) override;

    /// The "count" of a key's settings: 0 when it is missing or no whole number.
    static std::int64_t CountOf(const json& settings);

private:
    /// The keys shown, within the plumbing's bound: a key beyond it is not counted.
    ShownKeys mShown;
    /// The settings of each key of mShown, by context: the count, and whatever else the
    /// property inspector keeps there, which a new count must not lose.
    std::map<std::string, json> mSettings;

    /// Stores `count` in the settings of the key `context` and shows it.
    void Store(const std::string& context, json& settings, std::int64_t count);
    void Show(const std::string& context, const json& settings);
};
