#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devkit/HostEvents.h"
#include "host-sim/ScriptParser.h"

/// The frames a script command sends to the plugin, as a host writes them: what a run sends and
/// what `--check` judges against the manifest.
class EventFrames {
public:
    /// The frames of `command`, in order, from `events`; nothing for a command that sends no
    /// event (waits, expectations, the session's end).
    /// An event whose frames carry its key's settings takes them from the command's text
    /// (empty: none).
    static std::optional<std::vector<std::string>> Of(HostEvents& events,
                                                      const ScriptCommand& command);
};
