/*
 * Keeps settings as JSON text, one map entry per context plus one global text, and hands refusals
 * back as text. Show and Take both store a key's settings through Keep, so the same limits hold
 * whichever side set them, and the last write wins. Nothing here erases an entry, so a context
 * keeps its place as long as the store lives.
 */
#include "host-sim/SettingsStore.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A missing member and one that is not a string both read as empty, so a message with a numeric
// event matches no branch in Take.
std::string Member(const json& message, const char* name) {
    const auto found = message.find(name);
    return found != message.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

std::string SettingsStore::Show(const std::string& action, const std::string& context,
                                const std::string& settings) {
    Key* key = Find(context);
    if (key == nullptr) {
        return Full(context);
    }
    // Noted before the settings are tried: when they are too long, the key still counts as shown,
    // with its earlier settings.
    key->action = action;
    return settings.empty() ? "" : Keep(context, settings);
}

std::string SettingsStore::Keep(const std::string& context, const std::string& settings) {
    // Checked before Find, which adds missing keys: overlong settings must not use up a place.
    if (settings.size() > kMaxSettingsBytes) {
        return TooLong("the settings of " + context, settings.size());
    }
    Key* key = Find(context);
    if (key == nullptr) {
        return Full(context);
    }
    key->settings = settings;
    return "";
}

std::string SettingsStore::KeepGlobal(const std::string& settings) {
    if (settings.size() > kMaxSettingsBytes) {
        return TooLong("the global settings", settings.size());
    }
    mGlobal = settings;
    return "";
}

std::string SettingsStore::Of(const std::string& context) const {
    const auto key = mKeys.find(context);
    return key == mKeys.end() ? "{}" : key->second.settings;
}

SettingsStore::Reply SettingsStore::Take(const std::string& message, HostEvents& events) {
    // With exceptions off, text that is not JSON gives a discarded value, which is no object
    // either.
    const json parsed = json::parse(message, nullptr, false);
    if (!parsed.is_object()) {
        return {};
    }
    const std::string event = Member(parsed, "event");
    const std::string context = Member(parsed, "context");
    const auto payload = parsed.find("payload");
    const bool settings = payload != parsed.end() && payload->is_object();
    if (event == "setSettings" && settings) {
        return {"", Keep(context, payload->dump())};
    }
    if (event == "setGlobalSettings" && settings) {
        return {"", KeepGlobal(payload->dump())};
    }
    if (event == "getGlobalSettings") {
        return {HostEvents::DidReceiveGlobalSettings(mGlobal), ""};
    }
    if (event != "getSettings") {
        return {};
    }
    // Looked up without Find, so that asking adds no key. The action is empty when setSettings
    // came before any Show.
    const auto key = mKeys.find(context);
    if (key == mKeys.end() || key->second.action.empty()) {
        return {"", "getSettings of " + context + ", a key the host has not shown: not answered"};
    }
    return {events.DidReceiveSettings(key->second.action, context, key->second.settings), ""};
}

SettingsStore::Key* SettingsStore::Find(const std::string& context) {
    const auto key = mKeys.find(context);
    if (key != mKeys.end()) {
        return &key->second;
    }
    // A full store still finds the keys it has; only a new one is turned away.
    if (mKeys.size() >= kMaxContexts) {
        return nullptr;
    }
    return &mKeys[context];
}

std::string SettingsStore::TooLong(const std::string& whose, std::size_t bytes) {
    return whose + " are " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(kMaxSettingsBytes) + " kept: not kept";
}

std::string SettingsStore::Full(const std::string& context) {
    return "the settings of " + std::to_string(kMaxContexts) +
           " keys are kept, no more: those of " + context + " are not";
}
