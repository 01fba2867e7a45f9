#include "CounterPlugin.h"

#include <limits>

void CounterPlugin::PluginDidRegister() {
    Connection().LogMessage("Counter ready: a key held for 2 s starts again from 0");
}

void CounterPlugin::WillAppearForAction(const std::string&, const std::string& context, const json&,
                                        const std::string&) {
    if (!mShown.Admit(context)) {
        return;  // a host that shows ever new keys and hides none must not make us grow
    }
    mSettings.emplace(context, json::object());
    Connection().GetSettings(context);
}

void CounterPlugin::WillDisappearForAction(const std::string&, const std::string& context,
                                           const json&, const std::string&) {
    Connection().CancelTimers(context);
    mShown.Hide(context);
    mSettings.erase(context);
}

void CounterPlugin::KeyDownForAction(const std::string&, const std::string& context, const json&,
                                     const std::string&) {
    const auto key = mSettings.find(context);
    if (key == mSettings.end()) {
        return;  // hosts show a key before its presses: this one is none of ours
    }
    const std::int64_t count = CountOf(key->second);
    Store(context, key->second,
          count < std::numeric_limits<std::int64_t>::max() ? count + 1 : count);
    // Tied to the key: its release, or its disappearing, cancels the reset. A host that sends
    // no release gets one reset waiting, not one per press.
    Connection().CancelTimers(context);
    Connection().StartTimer(
        kResetAfter,
        [this, context] {
            const auto held = mSettings.find(context);
            if (held != mSettings.end()) {
                Store(context, held->second, 0);
            }
        },
        context);
}

void CounterPlugin::KeyUpForAction(const std::string&, const std::string& context, const json&,
                                   const std::string&) {
    Connection().CancelTimers(context);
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

void CounterPlugin::Store(const std::string& context, json& settings, std::int64_t count) {
    settings["count"] = count;
    Connection().SetSettings(settings, context);
    Show(context, settings);
}

void CounterPlugin::Show(const std::string& context, const json& settings) {
    Connection().SetTitle(std::to_string(CountOf(settings)), context, 0);
}
