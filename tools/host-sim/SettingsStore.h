#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "devkit/HostEvents.h"

/// The settings a host keeps for a plugin: each key's (by context) and the plugin's global
/// ones, as the plugin or the script last set them, and the host's answers to the plugin's
/// requests for them. Bounded: settings longer than kMaxSettingsBytes, or of more than
/// kMaxContexts keys, are not kept.
class SettingsStore {
public:
    /// The longest settings kept, as compact JSON.
    static constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;
    /// The most keys whose settings (and action) are kept.
    static constexpr std::size_t kMaxContexts = 256;

    /// What the host does with one message from the plugin.
    struct Reply {
        std::string answer;   ///< the frame to send back, or empty
        std::string refusal;  ///< why settings were not kept or a request not answered, or empty
    };

    /// Notes that the key `context` shows `action`; `settings` (a JSON object's text), when not
    /// empty, become its settings. Returns why they were not kept, or the empty string.
    std::string Show(const std::string& action, const std::string& context,
                     const std::string& settings);

    /// Keeps `settings` (JSON text) for the key `context`; returns why not, or the empty string.
    std::string Keep(const std::string& context, const std::string& settings);

    /// Keeps `settings` (JSON text) as the global settings; returns why not, or the empty string.
    std::string KeepGlobal(const std::string& settings);

    /// The settings of the key `context` as compact JSON: "{}" when none are kept.
    std::string Of(const std::string& context) const;

    /// Takes one message from the plugin: keeps what "setSettings" and "setGlobalSettings" set,
    /// and answers "getSettings" and "getGlobalSettings" with the settings kept, its frames
    /// made by `events`.
    Reply Take(const std::string& message, HostEvents& events);

private:
    struct Key {
        std::string action;
        std::string settings = "{}";
    };
    std::map<std::string, Key> mKeys;  ///< context → the key
    std::string mGlobal = "{}";

    /// The key `context`, added when there is room.
    Key* Find(const std::string& context);
    static std::string TooLong(const std::string& whose, std::size_t bytes);
    static std::string Full(const std::string& context);
};
