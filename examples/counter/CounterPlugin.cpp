/*
 * Keeps a copy of each shown key's settings and counts presses in it. An entry lives from the
 * key's appearing to its disappearing, and a press or settings for a context without one change
 * nothing. A press updates the copy, sends it whole to the host and redraws the title; settings
 * from the host replace the copy.
 */
#include "CounterPlugin.h"

#include <limits>

#include "Common/ESDConnectionManager.h"

void CounterPlugin::WillAppearForAction(const std::string&, const std::string& context, const json&,
                                        const std::string&) {
    // emplace leaves an existing entry alone, so a repeated appearance keeps the count already
    // held.
    mSettings.emplace(context, json::object());
    mConnectionManager->GetSettings(context);
}

void CounterPlugin::WillDisappearForAction(const std::string&, const std::string& context,
                                           const json&, const std::string&) {
    mSettings.erase(context);
}

void CounterPlugin::KeyDownForAction(const std::string&, const std::string& context, const json&,
                                     const std::string&) {
    const auto key = mSettings.find(context);
    if (key == mSettings.end()) {
        return;  // hosts show a key before its presses: this one is none of ours
    }
    json& settings = key->second;
    const std::int64_t count = CountOf(settings);
    // At the maximum the count stays put, since signed overflow is undefined. A "count" of "7", a
    // text, reads as 0 and becomes 1.
    settings["count"] = count < std::numeric_limits<std::int64_t>::max() ? count + 1 : count;
    mConnectionManager->SetSettings(settings, context);
    Show(context, settings);
}

void CounterPlugin::DidReceiveSettingsForAction(const std::string&, const std::string& context,
                                                const json& payload, const std::string&) {
    const auto key = mSettings.find(context);
    const auto settings = payload.find("settings");  // end() for a payload that is no object
    // The end() test must come before settings is dereferenced.
    if (key == mSettings.end() || settings == payload.end() || !settings->is_object()) {
        return;
    }
    key->second = *settings;
    Show(context, key->second);
}

// Negative numbers pass: -3 is kept, while 2.0 is a float and gives 0.
std::int64_t CounterPlugin::CountOf(const json& settings) {
    const auto count = settings.find("count");
    if (count == settings.end() || !count->is_number_integer()) {
        return 0;
    }
    // The property inspector may write anything: a number beyond the range is no count either.
    if (count->is_number_unsigned() &&
        count->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return 0;
    }
    return count->get<std::int64_t>();
}

void CounterPlugin::Show(const std::string& context, const json& settings) {
    mConnectionManager->SetTitle(std::to_string(CountOf(settings)), context, 0);
}
