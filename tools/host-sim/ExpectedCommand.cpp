/*
 * Compares a plugin's message with an expect line as parsed JSON. The form found in kForms tells
 * the constructor which parts of the line go into mMembers, compared with the message's top level,
 * and which into mPayloadMembers, compared inside its payload. Matches and Describe then work from
 * these two alone.
 */
#include "host-sim/ExpectedCommand.h"

namespace {

using nlohmann::json;
using Shape = ExpectedCommand::Shape;

// The commands a plugin sends most, with what a script checks of each.
const ExpectedCommand::Form kForms[] = {
    {"getSettings", Shape::Context, nullptr, false, "getSettings CONTEXT"},
    {"getGlobalSettings", Shape::Nothing, nullptr, true, "getGlobalSettings"},
    {"setSettings", Shape::ContextJson, nullptr, false, "setSettings CONTEXT JSON"},
    {"setGlobalSettings", Shape::Json, nullptr, true, "setGlobalSettings JSON"},
    {"setTitle", Shape::ContextText, "title", false, "setTitle CONTEXT [TITLE]"},
    {"setImage", Shape::Context, nullptr, false, "setImage CONTEXT"},
    {"setState", Shape::ContextState, "state", false, "setState CONTEXT STATE"},
    {"showAlert", Shape::Context, nullptr, false, "showAlert CONTEXT"},
    {"showOk", Shape::Context, nullptr, false, "showOk CONTEXT"},
    {"setFeedback", Shape::ContextJson, nullptr, false, "setFeedback CONTEXT JSON"},
    {"setFeedbackLayout", Shape::ContextText, "layout", false,
     "setFeedbackLayout CONTEXT [LAYOUT]"},
    {"sendToPropertyInspector", Shape::ContextJson, nullptr, false,
     "sendToPropertyInspector CONTEXT JSON"},
    {"openUrl", Shape::Text, "url", false, "openUrl URL"},
    {"logMessage", Shape::Text, "message", false, "logMessage TEXT"},
};

/// True when `object` is an object holding each of `members` with an equal value.
bool HoldsAll(const json& object, const json& members) {
    if (!object.is_object()) {
        return false;
    }
    for (const auto& [name, value] : members.items()) {
        const auto found = object.find(name);
        if (found == object.end() || *found != value) {
            return false;
        }
    }
    return true;
}

}  // namespace

const ExpectedCommand::Form* ExpectedCommand::FormOf(const std::string& name) {
    for (const Form& form : kForms) {
        if (name == form.name) {
            return &form;
        }
    }
    return nullptr;
}

std::string ExpectedCommand::Forms() {
    std::string forms;
    for (const Form& form : kForms) {
        forms += (forms.empty() ? "" : ", ") + std::string(form.usage);
    }
    return forms;
}

ExpectedCommand::ExpectedCommand(const ScriptCommand& command, const std::string& pluginUUID) {
    const Form* form = FormOf(command.command);
    mMembers["event"] = command.command;
    // A command without a form is matched by its event name only.
    if (form == nullptr) {
        return;
    }
    // The Text forms, openUrl and logMessage, get no context to check; the remaining ones take the
    // context given on the line.
    if (form->pluginContext) {
        mMembers["context"] = pluginUUID;
    } else if (form->shape != Shape::Text) {
        mMembers["context"] = command.context;
    }
    switch (form->shape) {
        case Shape::ContextJson:
        case Shape::Json:
            // The whole payload must be equal here, so one extra member in the message makes it
            // differ. The text must be valid JSON, or parse throws.
            mMembers["payload"] = json::parse(command.text);
            break;
        case Shape::ContextState:
            // Parsed, not copied as text: "1" becomes the number 1, which equals {"state": 1} but
            // not {"state": "1"}.
            mPayloadMembers[form->member] = json::parse(command.text);
            break;
        case Shape::ContextText:
        case Shape::Text:
            if (!command.text.empty()) {  // a title left out: any title
                mPayloadMembers[form->member] = command.text;
            }
            break;
        case Shape::Nothing:
        case Shape::Context:
            break;
    }
}

// A message that is no JSON gives a discarded value, which HoldsAll rejects as no object. When
// "setTitle" is expected with the title "Hi", a payload of {"title": "Hi", "target": 0} matches,
// as the target is not named.
bool ExpectedCommand::Matches(const std::string& message) const {
    const json parsed = json::parse(message, nullptr, false);
    if (!HoldsAll(parsed, mMembers)) {
        return false;
    }
    // Null means that no payload member is asked for: the message may then lack a payload
    // altogether.
    if (mPayloadMembers.is_null()) {
        return true;
    }
    const auto payload = parsed.find("payload");
    return payload != parsed.end() && HoldsAll(*payload, mPayloadMembers);
}

// For setState with context k1 and state 1 this gives
// {"context":"k1","event":"setState","payload":{"state":1}}: the members come in alphabetical
// order.
std::string ExpectedCommand::Describe() const {
    json described = mMembers;
    if (!mPayloadMembers.is_null()) {
        described["payload"] = mPayloadMembers;
    }
    return described.dump();
}
