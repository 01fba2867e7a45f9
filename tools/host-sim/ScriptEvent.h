#pragma once

#include <string>
#include <vector>

#include "devkit/HostEvents.h"
#include "host-sim/SettingsStore.h"

struct ScriptCommand;

/// One event a script sends the plugin, a row of the table of them: the word that names it in a
/// script, the shape of the words after it, what the host does with the settings it keeps for
/// it, and the frames it builds.
struct ScriptEvent {
    /// The shape of the words after the event's name.
    enum class Arguments {
        Nothing,           ///< none
        Key,               ///< ACTION CONTEXT
        KeyAndSettings,    ///< ACTION CONTEXT, then the key's settings (a JSON object) if given
        Device,            ///< DEVICE
        Text,              ///< the rest of the line as it stands, blanks and all; not empty
        KeyAndText,        ///< ACTION CONTEXT, then the rest of the line (may be empty)
        KeyAndJson,        ///< ACTION CONTEXT JSON
        KeyAndJsonObject,  ///< ACTION CONTEXT JSON-OBJECT
        JsonObject,        ///< JSON-OBJECT, the rest of the line
        KeyAndTicks,       ///< ACTION CONTEXT TICKS (a whole number, negative counter-clockwise)
    };

    /// What the host does with the settings it keeps when it sends the event.
    enum class Settings {
        None,        ///< nothing
        Carried,     ///< its frames carry the settings kept for its key
        Shown,       ///< its key shows the action, keeps the settings given, and its frames
                     ///< carry those the key has
        Kept,        ///< the settings given are kept for its key
        KeptGlobal,  ///< the settings given are kept as the plugin's global settings
    };

    /// The frames of `command` from `events`, its key's `settings` (an object) carried where
    /// the event carries them.
    using Build = std::vector<std::string> (*)(HostEvents& events, const ScriptCommand& command,
                                               const json& settings);

    const char* word;     ///< its name in a script
    Arguments arguments;  ///< the shape of the words after it
    const char* usage;    ///< those words, as a malformed line's message names them
    Settings settings;    ///< what the host keeps or carries
    Build frames;         ///< what it sends

    /// The event named `word` in a script, or nullptr for a word that names none.
    static const ScriptEvent* Named(const std::string& word);

    /// True when its frames carry the settings the host keeps for its key.
    bool CarriesSettings() const;

    /// Keeps in `store` what `command` (of this event) gives the host to keep, and makes the
    /// command's text the settings its frames carry, when they carry its key's. Returns why the
    /// store refused, or the empty string.
    std::string Keep(SettingsStore& store, ScriptCommand& command) const;
};
