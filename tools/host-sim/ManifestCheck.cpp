#include "host-sim/ManifestCheck.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

/// The controller an event comes from; kFromPayload: the one its payload names (a key's when it
/// names none); kAny: the action need only be declared.
constexpr const char* kFromPayload = "";
constexpr const char* kAny = nullptr;

/// What the manifest must declare for each event sent to one action.
struct Requirement {
    const char* event;
    const char* controller;
};
constexpr Requirement kRequirements[] = {
    {"keyDown", "Keypad"},
    {"keyUp", "Keypad"},
    {"willAppear", kFromPayload},
    {"willDisappear", kFromPayload},
    {"sendToPlugin", kAny},
    {"didReceiveSettings", kAny},
    {"dialRotate", "Encoder"},
    {"dialDown", "Encoder"},
    {"dialUp", "Encoder"},
    {"touchTap", "Encoder"},
    {"titleParametersDidChange", kAny},
    {"propertyInspectorDidAppear", kAny},
    {"propertyInspectorDidDisappear", kAny},
};

/// A string member of `object`, or the empty string.
std::string Text(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

/// The controller named in the frame's payload; a key's when it names none.
std::string PayloadController(const json& frame) {
    const auto payload = frame.find("payload");
    if (payload != frame.end() && payload->is_object()) {
        std::string controller = Text(*payload, "controller");
        if (!controller.empty()) {
            return controller;
        }
    }
    return "Keypad";
}

/// The applications `manifest` asks to be told of, on every platform: a host sends their launch
/// and end, and only theirs.
std::set<std::string> MonitoredApplications(const json& manifest) {
    std::set<std::string> monitored;
    const auto platforms = manifest.find("ApplicationsToMonitor");
    if (platforms == manifest.end() || !platforms->is_object()) {
        return monitored;
    }
    for (const json& applications : *platforms) {
        if (!applications.is_array()) {
            continue;
        }
        for (const json& application : applications) {
            if (application.is_string()) {
                monitored.insert(application.get<std::string>());
            }
        }
    }
    return monitored;
}

/// The application a launch or end is about, as its payload names it.
std::string PayloadApplication(const json& frame) {
    const auto payload = frame.find("payload");
    return payload != frame.end() && payload->is_object() ? Text(*payload, "application") : "";
}

}  // namespace

ManifestCheck::ManifestCheck(const std::string& manifest) {
    const json parsed = json::parse(manifest, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("Actions") || !parsed["Actions"].is_array()) {
        return;
    }
    mReadable = true;
    mMonitored = MonitoredApplications(parsed);
    for (const json& action : parsed["Actions"]) {
        if (!action.is_object() || Text(action, "UUID").empty()) {
            continue;
        }
        // The host's default when an action names no controllers: a key.
        std::set<std::string>& controllers = mControllers[Text(action, "UUID")];
        const auto named = action.find("Controllers");
        if (named == action.end() || !named->is_array()) {
            controllers.insert("Keypad");
            continue;
        }
        for (const json& controller : *named) {
            if (controller.is_string()) {
                controllers.insert(controller.get<std::string>());
            }
        }
    }
}

std::string ManifestCheck::Undeclared(const std::string& frame) const {
    const json parsed = json::parse(frame, nullptr, false);
    if (!parsed.is_object()) {
        return "";
    }
    const std::string event = Text(parsed, "event");
    if (event == "applicationDidLaunch" || event == "applicationDidTerminate") {
        const std::string application = PayloadApplication(parsed);
        return mMonitored.count(application) != 0
                   ? ""
                   : event + " of " + application +
                         ": the manifest does not list it under \"ApplicationsToMonitor\"";
    }
    const std::string action = Text(parsed, "action");
    for (const Requirement& requirement : kRequirements) {
        if (event != requirement.event || action.empty()) {
            continue;
        }
        std::string what = event;
        what.append(" for ").append(action).append(": the manifest ");
        const auto declared = mControllers.find(action);
        if (declared == mControllers.end()) {
            return what.append("declares no such action");
        }
        if (requirement.controller == kAny) {
            return "";
        }
        const std::string controller = *requirement.controller != '\0'
                                           ? std::string(requirement.controller)
                                           : PayloadController(parsed);
        if (declared->second.count(controller) == 0) {
            return what.append("does not give this action the \"")
                .append(controller)
                .append("\" controller");
        }
        return "";
    }
    return "";
}
