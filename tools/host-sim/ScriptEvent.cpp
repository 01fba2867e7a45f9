/*
 * Turns the event words of a script into the frames a simulated host sends, using one constant
 * table whose rows pair a word with its argument shape, usage text, settings policy and frame
 * builder. Named finds the row for a word, and the parser reads the rest of the line by the row's
 * shape and stores the row's address in the command. Keep applies the settings policy to the store
 * and leaves in the command's text the settings its frames are to carry. It therefore belongs
 * before the call to the row's builder, which takes those settings as an object and touches no
 * store itself.
 */
#include "host-sim/ScriptEvent.h"

#include "host-sim/ScriptParser.h"

namespace {

using Arguments = ScriptEvent::Arguments;
using Settings = ScriptEvent::Settings;
using Frames = std::vector<std::string>;

/// Every event a script sends: adding one is adding its row.
const ScriptEvent kEvents[] = {
    {"appear", Arguments::KeyAndSettings, "ACTION CONTEXT [JSON-OBJECT]", Settings::Shown,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         // Takes the settings from the parameter, not from the command: for a Shown row, Keep has
         // by then replaced the words given in the script with what the store holds for the
         // context.
         return {events.KeyEvent("willAppear", command.action, command.context, settings)};
     }},
    {"disappear", Arguments::Key, "ACTION CONTEXT", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         return {events.KeyEvent("willDisappear", command.action, command.context, settings)};
     }},
    {"down", Arguments::Key, "ACTION CONTEXT", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         return {events.KeyEvent("keyDown", command.action, command.context, settings)};
     }},
    {"up", Arguments::Key, "ACTION CONTEXT", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         return {events.KeyEvent("keyUp", command.action, command.context, settings)};
     }},
    {"press", Arguments::Key, "ACTION CONTEXT", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         // A braced list is evaluated left to right, so the keyDown frame is built, and stands in
         // the result, before the keyUp frame. Both carry the same settings.
         return {events.KeyEvent("keyDown", command.action, command.context, settings),
                 events.KeyEvent("keyUp", command.action, command.context, settings)};
     }},
    {"connect", Arguments::Device, "DEVICE", Settings::None,
     [](HostEvents& events, const ScriptCommand& command, const json&) -> Frames {
         return {events.DeviceDidConnect(command.device)};
     }},
    {"disconnect", Arguments::Device, "DEVICE", Settings::None,
     [](HostEvents& events, const ScriptCommand& command, const json&) -> Frames {
         return {events.DeviceDidDisconnect(command.device)};
     }},
    {"send", Arguments::KeyAndJson, "ACTION CONTEXT JSON", Settings::None,
     [](HostEvents& events, const ScriptCommand& command, const json&) -> Frames {
         // The payload may be any JSON value, such as 5 or [1,2], because KeyAndJson does not
         // demand an object. The parser has already checked it and made it compact.
         return {events.SendToPlugin(command.action, command.context, command.text)};
     }},
    {"dial-appear", Arguments::KeyAndSettings, "ACTION CONTEXT [JSON-OBJECT]", Settings::Shown,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         // A dial appears under the same event name as a key; only the builder differs. The last
         // two arguments are both json, so swapping them would still compile: the empty object
         // goes first, the settings last.
         return {events.DialEvent("willAppear", command.action, command.context, json::object(),
                                  settings)};
     }},
    {"dial-disappear", Arguments::Key, "ACTION CONTEXT", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         return {events.DialEvent("willDisappear", command.action, command.context, json::object(),
                                  settings)};
     }},
    {"turn", Arguments::KeyAndTicks,
     "ACTION CONTEXT TICKS (a whole number, negative counter-clockwise)", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         // The ticks keep their sign from the script, and ScriptParser::Ticks has already held
         // them to its limit in both directions.
         return {events.DialRotate(command.action, command.context, command.ticks, settings)};
     }},
    {"dial-down", Arguments::Key, "ACTION CONTEXT", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         return {events.DialEvent("dialDown", command.action, command.context, json::object(),
                                  settings)};
     }},
    {"dial-up", Arguments::Key, "ACTION CONTEXT", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         return {
             events.DialEvent("dialUp", command.action, command.context, json::object(), settings)};
     }},
    {"push", Arguments::Key, "ACTION CONTEXT", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         // As with "press", one script word gives two frames, and the list order puts dialDown
         // ahead of dialUp.
         return {
             events.DialEvent("dialDown", command.action, command.context, json::object(),
                              settings),
             events.DialEvent("dialUp", command.action, command.context, json::object(), settings)};
     }},
    {"tap", Arguments::Key, "ACTION CONTEXT", Settings::Carried,
     [](HostEvents& events, const ScriptCommand& command, const json& settings) -> Frames {
         return {events.TouchTap(command.action, command.context, settings)};
     }},
    {"settings", Arguments::KeyAndJsonObject, "ACTION CONTEXT JSON-OBJECT", Settings::Kept,
     [](HostEvents& events, const ScriptCommand& command, const json&) -> Frames {
         // Sends the command's own text, the settings just given. The row is Kept, not Carried, so
         // Keep has stored that text without replacing it.
         return {events.DidReceiveSettings(command.action, command.context, command.text)};
     }},
    {"global-settings", Arguments::JsonObject, "JSON-OBJECT", Settings::KeptGlobal,
     [](HostEvents&, const ScriptCommand& command, const json&) -> Frames {
         return {HostEvents::DidReceiveGlobalSettings(command.text)};
     }},
    {"title-changed", Arguments::KeyAndText, "ACTION CONTEXT [TITLE]", Settings::None,
     [](HostEvents& events, const ScriptCommand& command, const json&) -> Frames {
         // The title may be empty: a line that ends after the context parses, and sends an empty
         // text.
         return {events.TitleParametersDidChange(command.action, command.context, command.text)};
     }},
    {"inspector-appear", Arguments::Key, "ACTION CONTEXT", Settings::None,
     [](HostEvents& events, const ScriptCommand& command, const json&) -> Frames {
         return {events.PropertyInspectorEvent("propertyInspectorDidAppear", command.action,
                                               command.context)};
     }},
    {"inspector-disappear", Arguments::Key, "ACTION CONTEXT", Settings::None,
     [](HostEvents& events, const ScriptCommand& command, const json&) -> Frames {
         return {events.PropertyInspectorEvent("propertyInspectorDidDisappear", command.action,
                                               command.context)};
     }},
    {"app-launch", Arguments::Text, "APPLICATION", Settings::None,
     [](HostEvents&, const ScriptCommand& command, const json&) -> Frames {
         // The name is the whole rest of the line, so one with blanks in it needs no quoting.
         return {HostEvents::ApplicationEvent("applicationDidLaunch", command.text)};
     }},
    {"app-terminate", Arguments::Text, "APPLICATION", Settings::None,
     [](HostEvents&, const ScriptCommand& command, const json&) -> Frames {
         return {HostEvents::ApplicationEvent("applicationDidTerminate", command.text)};
     }},
    {"wake", Arguments::Nothing, "", Settings::None,
     [](HostEvents&, const ScriptCommand&, const json&) -> Frames {
         return {HostEvents::SystemDidWakeUp()};
     }},
    {"deep-link", Arguments::Text, "URL", Settings::None,
     [](HostEvents&, const ScriptCommand& command, const json&) -> Frames {
         return {HostEvents::DidReceiveDeepLink(command.text)};
     }},
};

}  // namespace

// Compares the whole word, case and all, with each row in turn. The pointer leads into the static
// table, so it stays valid for the whole run, a command may hold on to it, and nobody frees it.
const ScriptEvent* ScriptEvent::Named(const std::string& word) {
    for (const ScriptEvent& event : kEvents) {
        if (word == event.word) {
            return &event;
        }
    }
    return nullptr;
}

// Kept and KeptGlobal are left out because their frames are built from the text the script gave;
// answering true for them would make Keep overwrite that text.
bool ScriptEvent::CarriesSettings() const {
    return settings == Settings::Carried || settings == Settings::Shown;
}

// Works in two steps: the policy first writes to the store, then a carrying event reads its key's
// settings back. For "down A k1" nothing is written, and the text becomes what the store holds for
// k1.
std::string ScriptEvent::Keep(SettingsStore& store, ScriptCommand& command) const {
    std::string refusal;
    switch (settings) {
        case Settings::Shown:
            // The text is empty here when the line gave no settings, so the store has to tell
            // "none given" from an object.
            refusal = store.Show(command.action, command.context, command.text);
            break;
        case Settings::Kept:
            // Settings are kept by context alone; of the store's calls here, just Show is told the
            // action too.
            refusal = store.Keep(command.context, command.text);
            break;
        case Settings::KeptGlobal:
            refusal = store.KeepGlobal(command.text);
            break;
        // Named one by one without a default, so that a compiler that checks switches can point
        // here when a policy is added to the enum.
        case Settings::None:
        case Settings::Carried:
            break;
    }
    // Must follow the switch: an "appear" that brings new settings has to store them before they
    // are read back for its frame.
    if (CarriesSettings()) {
        command.text = store.Of(command.context);
    }
    // A refusal does not skip the step above, so in a carrying event the script's own text is
    // already replaced when the caller sees the reason.
    return refusal;
}
