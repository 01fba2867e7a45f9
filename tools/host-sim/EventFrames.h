#pragma once

#include <optional>
#include <string>
#include <vector>

#include "HostEvents.h"
#include "ScriptParser.h"

/// The frames a script command sends to the plugin, as a host writes them: what a run sends and
/// what `--check` judges against the manifest.
class EventFrames {
public:
    /// The frames of `command`, in order, from `events`; nothing for a command that sends no
    /// event (waits, expectations, the session's end).
    /// Key and dial commands carry the key's settings in their text (empty: none).
    static std::optional<std::vector<std::string>> Of(HostEvents& events,
                                                      const ScriptCommand& command);

    /// True for the commands whose events carry the key's settings, as a host sends them.
    static bool CarriesSettings(ScriptCommand::Kind kind);
};
