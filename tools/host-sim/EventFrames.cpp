/*
 * Turns one script command into the frames to send: raw text goes out unchanged, while an event
 * builds its frames from the settings in the command's text.
 */
#include "host-sim/EventFrames.h"

#include "host-sim/ScriptEvent.h"

std::optional<std::vector<std::string>> EventFrames::Of(HostEvents& events,
                                                        const ScriptCommand& command) {
    if (command.kind == ScriptCommand::Kind::Raw) {
        return std::vector<std::string>{command.text};
    }
    if (command.event == nullptr) {
        return std::nullopt;
    }
    // The text must be valid JSON by now, since this parse throws otherwise.
    const json settings = command.event->CarriesSettings() && !command.text.empty()
                              ? json::parse(command.text)
                              : json::object();
    return command.event->frames(events, command, settings);
}
