#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Common/ESDMessages.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"

// The texts of the commands to the host, built from any texts, numbers and JSON values
// (the input split at NUL bytes). A text is either refused with the JSON library's type error,
// when a string is not UTF-8, or it is compact JSON that reads back as the command it names.

namespace {

bool IsUtf8(const std::string& text) {
    try {
        json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

/// Builds the command; checks that it is refused exactly when `strings` hold one that is not
/// UTF-8, and otherwise that it reads back as `expected` and is written compactly.
void CheckCommand(const char* name, const std::vector<std::string>& strings,
                  const std::function<std::string()>& build, const json& expected) {
    bool allUtf8 = true;
    for (const std::string& text : strings) {
        allUtf8 = allUtf8 && IsUtf8(text);
    }
    std::string sent;
    try {
        sent = build();
    } catch (const json::type_error&) {
        FuzzCheck(!allUtf8, name);
        return;
    }
    FuzzCheck(allUtf8, name);
    if (expected.is_null()) {
        FuzzCheck(sent.empty(), name);
        return;
    }
    const json read = json::parse(sent);
    FuzzCheck(read == expected, name);
    FuzzCheck(read.dump() == sent, name);  // compact, members in name order
}

std::string ImageText(const std::string& data) {
    const std::string prefix = "data:image/png;base64,";
    return data.empty() || data.rfind(prefix, 0) == 0 ? data : prefix + data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> pieces = SplitAtNul(data, size);
    const std::string& text = pieces[0];
    const std::string context = PieceOr(pieces, 1);
    const std::string other = PieceOr(pieces, 2);
    const int number = IntOf(PieceOr(pieces, 3));
    const json value = json::parse(PieceOr(pieces, 4), nullptr, false);
    const json payload = value.is_discarded() ? json(PieceOr(pieces, 4)) : value;

    CheckCommand("setTitle", {text, context},
                 [&] { return ESDMessages::SetTitle(text, context, number); },
                 {{"event", "setTitle"},
                  {"context", context},
                  {"payload", {{"title", text}, {"target", number}}}});
    CheckCommand("setImage", {text, context},
                 [&] { return ESDMessages::SetImage(text, context, number); },
                 {{"event", "setImage"},
                  {"context", context},
                  {"payload", {{"image", ImageText(text)}, {"target", number}}}});
    CheckCommand("showAlert", {context}, [&] { return ESDMessages::ShowAlert(context); },
                 {{"event", "showAlert"}, {"context", context}});
    CheckCommand("showOk", {context}, [&] { return ESDMessages::ShowOk(context); },
                 {{"event", "showOk"}, {"context", context}});
    CheckCommand("setSettings", {context, payload.is_string() ? payload.get<std::string>() : ""},
                 [&] { return ESDMessages::SetSettings(payload, context); },
                 {{"event", "setSettings"}, {"context", context}, {"payload", payload}});
    CheckCommand("setState", {context}, [&] { return ESDMessages::SetState(number, context); },
                 {{"event", "setState"}, {"context", context}, {"payload", {{"state", number}}}});
    CheckCommand("sendToPropertyInspector",
                 {text, context, payload.is_string() ? payload.get<std::string>() : ""},
                 [&] { return ESDMessages::SendToPropertyInspector(text, context, payload); },
                 {{"event", "sendToPropertyInspector"},
                  {"context", context},
                  {"action", text},
                  {"payload", payload}});
    json profile = {{"event", "switchToProfile"}, {"context", text}, {"device", context}};
    if (!other.empty()) {
        profile["payload"] = {{"profile", other}};
    }
    // Without a device nothing is built, so nothing can be refused.
    const std::vector<std::string> profileStrings =
        context.empty() ? std::vector<std::string>{}
                        : std::vector<std::string>{text, context, other};
    CheckCommand(
        "switchToProfile", profileStrings,
        [&] { return ESDMessages::SwitchToProfile(text, context, other); },
        context.empty() ? json() : profile);
    CheckCommand(
        "logMessage", {text}, [&] { return ESDMessages::LogMessage(text); },
        text.empty() ? json() : json{{"event", "logMessage"}, {"payload", {{"message", text}}}});
    CheckCommand("getSettings", {context}, [&] { return ESDMessages::GetSettings(context); },
                 {{"event", "getSettings"}, {"context", context}});
    CheckCommand("getGlobalSettings", {text}, [&] { return ESDMessages::GetGlobalSettings(text); },
                 {{"event", "getGlobalSettings"}, {"context", text}});
    CheckCommand("setGlobalSettings", {text, payload.is_string() ? payload.get<std::string>() : ""},
                 [&] { return ESDMessages::SetGlobalSettings(payload, text); },
                 {{"event", "setGlobalSettings"}, {"context", text}, {"payload", payload}});
    CheckCommand("openUrl", {other}, [&] { return ESDMessages::OpenUrl(other); },
                 {{"event", "openUrl"}, {"payload", {{"url", other}}}});
    return 0;
}
