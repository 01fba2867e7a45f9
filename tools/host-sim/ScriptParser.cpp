#include "ScriptParser.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "ExpectedCommand.h"
#include "StrictNumber.h"
#include "remote/DialPresses.h"

namespace {

using Kind = ScriptCommand::Kind;
const char* const kBlanks = " \t";
/// The largest state number an expectation takes: the host's 32-bit range.
constexpr unsigned kMaxState = 2147483647;

/// Commands made of their name and a fixed number of words.
struct WordCommand {
    const char* name;
    Kind kind;
    std::size_t words;  ///< 2: ACTION CONTEXT, 1: DEVICE, 0: nothing
    const char* usage;
    bool settings = false;  ///< the words may be followed by the key's settings
};

const WordCommand kWordCommands[] = {
    {"appear", Kind::Appear, 2, "appear ACTION CONTEXT [JSON-OBJECT]", true},
    {"disappear", Kind::Disappear, 2, "disappear ACTION CONTEXT"},
    {"down", Kind::Down, 2, "down ACTION CONTEXT"},
    {"up", Kind::Up, 2, "up ACTION CONTEXT"},
    {"press", Kind::Press, 2, "press ACTION CONTEXT"},
    {"connect", Kind::Connect, 1, "connect DEVICE"},
    {"disconnect", Kind::Disconnect, 1, "disconnect DEVICE"},
    {"drop", Kind::Drop, 0, "drop"},
    {"terminate", Kind::Terminate, 0, "terminate"},
    {"dial-appear", Kind::DialAppear, 2, "dial-appear ACTION CONTEXT [JSON-OBJECT]", true},
    {"dial-disappear", Kind::DialDisappear, 2, "dial-disappear ACTION CONTEXT"},
    {"dial-down", Kind::DialDown, 2, "dial-down ACTION CONTEXT"},
    {"dial-up", Kind::DialUp, 2, "dial-up ACTION CONTEXT"},
    {"push", Kind::Push, 2, "push ACTION CONTEXT"},
    {"tap", Kind::Tap, 2, "tap ACTION CONTEXT"},
    {"inspector-appear", Kind::InspectorAppear, 2, "inspector-appear ACTION CONTEXT"},
    {"inspector-disappear", Kind::InspectorDisappear, 2, "inspector-disappear ACTION CONTEXT"},
    {"wake", Kind::Wake, 0, "wake"},
};

/// Commands whose text is the rest of the line, as it stands: it may hold blanks.
struct TextCommand {
    const char* name;
    Kind kind;
    const char* usage;
};

const TextCommand kTextCommands[] = {
    {"app-launch", Kind::AppLaunch, "app-launch APPLICATION"},
    {"app-terminate", Kind::AppTerminate, "app-terminate APPLICATION"},
    {"deep-link", Kind::DeepLink, "deep-link URL"},
};

/// The first word of `text` and the rest after the blanks that follow it.
std::pair<std::string, std::string> SplitWord(const std::string& text) {
    const std::size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string::npos) {
        return {"", ""};
    }
    const std::size_t end = text.find_first_of(kBlanks, start);
    if (end == std::string::npos) {
        return {text.substr(start), ""};
    }
    const std::size_t rest = text.find_first_not_of(kBlanks, end);
    return {text.substr(start, end - start), rest == std::string::npos ? "" : text.substr(rest)};
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    for (auto [word, rest] = SplitWord(text); !word.empty();
         std::tie(word, rest) = SplitWord(rest)) {
        words.push_back(word);
    }
    return words;
}

/// Texts that go into JSON must be UTF-8; `raw` is the way to send anything else.
bool IsUtf8(const std::string& text) {
    try {
        nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

bool AllUtf8(const std::vector<std::string>& texts) {
    return std::all_of(texts.begin(), texts.end(), IsUtf8);
}

ScriptLine Malformed(const std::string& error) {
    ScriptLine result;
    result.status = ScriptLine::Status::Malformed;
    result.error = error;
    return result;
}

ScriptLine Command(const ScriptCommand& command) {
    ScriptLine result;
    result.status = ScriptLine::Status::Command;
    result.command = command;
    return result;
}

/// `text` as compact JSON in `json`, or why it is not JSON (an object when `object`).
std::string CompactJson(const std::string& text, bool object, std::string& json) {
    try {
        const nlohmann::json value = nlohmann::json::parse(text);
        if (object && !value.is_object()) {
            return "the settings are not a JSON object";
        }
        json = value.dump();
        return "";
    } catch (const nlohmann::json::exception& error) {
        return std::string(object ? "the settings are" : "the payload is") +
               " not JSON: " + error.what();
    }
}

ScriptLine ParseWords(const WordCommand& shape, const std::string& rest) {
    std::vector<std::string> words = Words(rest);
    std::string settings;
    if (shape.settings && words.size() > shape.words) {
        // The settings are the rest after the words, blanks and all.
        settings = SplitWord(SplitWord(rest).second).second;
        words.resize(shape.words);
    }
    if (words.size() != shape.words) {
        return Malformed(std::string("expected: ") + shape.usage);
    }
    if (!AllUtf8(words)) {
        return Malformed("the words are not valid UTF-8");
    }
    ScriptCommand command;
    command.kind = shape.kind;
    if (shape.words == 2) {
        command.action = words[0];
        command.context = words[1];
    } else if (shape.words == 1) {
        command.device = words[0];
    }
    const std::string error = settings.empty() ? "" : CompactJson(settings, true, command.text);
    return error.empty() ? Command(command) : Malformed(error);
}

/// `send ACTION CONTEXT JSON` and `settings ACTION CONTEXT JSON` (an object).
ScriptLine ParseKeyJson(const std::string& rest, Kind kind) {
    const bool settings = kind == Kind::Settings;
    const auto [action, afterAction] = SplitWord(rest);
    const auto [context, payload] = SplitWord(afterAction);
    if (payload.empty()) {
        return Malformed(settings ? "expected: settings ACTION CONTEXT JSON-OBJECT"
                                  : "expected: send ACTION CONTEXT JSON");
    }
    if (!AllUtf8({action, context})) {
        return Malformed("the words are not valid UTF-8");
    }
    ScriptCommand command;
    command.kind = kind;
    command.action = action;
    command.context = context;
    const std::string error = CompactJson(payload, settings, command.text);
    return error.empty() ? Command(command) : Malformed(error);
}

ScriptLine ParseGlobalSettings(const std::string& rest) {
    if (rest.empty()) {
        return Malformed("expected: global-settings JSON-OBJECT");
    }
    ScriptCommand command;
    command.kind = Kind::GlobalSettings;
    const std::string error = CompactJson(rest, true, command.text);
    return error.empty() ? Command(command) : Malformed(error);
}

ScriptLine ParseText(const TextCommand& shape, const std::string& rest) {
    if (rest.empty()) {
        return Malformed(std::string("expected: ") + shape.usage);
    }
    if (!IsUtf8(rest)) {
        return Malformed("the text is not valid UTF-8");
    }
    ScriptCommand command;
    command.kind = shape.kind;
    command.text = rest;
    return Command(command);
}

ScriptLine ParseTitleChanged(const std::string& rest) {
    const auto [action, afterAction] = SplitWord(rest);
    const auto [context, title] = SplitWord(afterAction);
    if (context.empty()) {
        return Malformed("expected: title-changed ACTION CONTEXT [TITLE]");
    }
    if (!AllUtf8({action, context, title})) {
        return Malformed("the words are not valid UTF-8");
    }
    ScriptCommand command;
    command.kind = Kind::TitleChanged;
    command.action = action;
    command.context = context;
    command.text = title;
    return Command(command);
}

ScriptLine ParseWait(const std::string& rest) {
    const std::vector<std::string> words = Words(rest);
    const std::string usage =
        "expected: wait MS (0 to " + std::to_string(ScriptParser::kMaxWaitMilliseconds) + ")";
    const auto milliseconds =
        words.size() == 1
            ? StrictNumber::Parse(words[0], 0,
                                  static_cast<unsigned>(ScriptParser::kMaxWaitMilliseconds))
            : std::nullopt;
    if (!milliseconds) {
        return Malformed(usage);
    }
    ScriptCommand command;
    command.kind = Kind::Wait;
    command.milliseconds = static_cast<int>(*milliseconds);
    return Command(command);
}

ScriptLine ParseTurn(const std::string& rest) {
    const std::vector<std::string> words = Words(rest);
    const auto ticks = words.size() == 3 ? ScriptParser::Ticks(words[2]) : std::nullopt;
    if (!ticks) {
        return Malformed(
            "expected: turn ACTION CONTEXT TICKS (a whole number, negative "
            "counter-clockwise)");
    }
    if (!AllUtf8({words[0], words[1]})) {
        return Malformed("the words are not valid UTF-8");
    }
    ScriptCommand command;
    command.kind = Kind::Turn;
    command.action = words[0];
    command.context = words[1];
    command.ticks = *ticks;
    return Command(command);
}

ScriptLine ParseClose(const std::string& reason) {
    if (reason.size() > ScriptParser::kMaxCloseReason) {
        return Malformed("the close reason is longer than " +
                         std::to_string(ScriptParser::kMaxCloseReason) + " bytes");
    }
    if (!IsUtf8(reason)) {
        return Malformed("the close reason is not valid UTF-8");
    }
    ScriptCommand command;
    command.kind = Kind::Close;
    command.text = reason;
    return Command(command);
}

/// `expect COMMAND ...` in one of the forms of ExpectedCommand; Blank for a name none has.
ScriptLine ParseExpectCommand(const std::string& name, const std::string& details) {
    using Shape = ExpectedCommand::Shape;
    const ExpectedCommand::Form* form = ExpectedCommand::FormOf(name);
    if (form == nullptr) {
        return {};
    }
    ScriptCommand command;
    command.kind = Kind::ExpectCommand;
    command.command = name;
    const std::string usage = std::string("expected: expect ") + form->usage;
    const bool hasContext = form->shape == Shape::Context || form->shape == Shape::ContextText ||
                            form->shape == Shape::ContextJson || form->shape == Shape::ContextState;
    const auto [context, afterContext] = SplitWord(details);
    if (hasContext) {
        if (context.empty() || !IsUtf8(context)) {
            return Malformed(usage + " (valid UTF-8)");
        }
        command.context = context;
    }
    const std::string& rest = hasContext ? afterContext : details;
    switch (form->shape) {
        case Shape::Nothing:
        case Shape::Context:
            if (!rest.empty()) {
                return Malformed(usage);
            }
            break;
        case Shape::ContextJson:
        case Shape::Json: {
            const std::string error = rest.empty() ? usage : CompactJson(rest, false, command.text);
            if (!error.empty()) {
                return Malformed(error);
            }
            break;
        }
        case Shape::ContextState: {
            const auto state = StrictNumber::Parse(rest, 0, kMaxState);
            if (!state) {
                return Malformed(usage + " (a whole number)");
            }
            command.text = std::to_string(*state);
            break;
        }
        case Shape::ContextText:
        case Shape::Text:
            if ((form->shape == Shape::Text && rest.empty()) || !IsUtf8(rest)) {
                return Malformed(usage + " (valid UTF-8)");
            }
            command.text = rest;
            break;
    }
    return Command(command);
}

/// `text` without its last word, and that word.
std::pair<std::string, std::string> SplitLastWord(const std::string& text) {
    const std::size_t end = text.find_last_not_of(kBlanks);
    if (end == std::string::npos) {
        return {"", ""};
    }
    const std::size_t blank = text.find_last_of(kBlanks, end);
    const std::size_t start = blank == std::string::npos ? 0 : blank + 1;
    const std::size_t before =
        blank == std::string::npos ? std::string::npos : text.find_last_not_of(kBlanks, blank);
    return {before == std::string::npos ? "" : text.substr(0, before + 1),
            text.substr(start, end + 1 - start)};
}

ScriptLine ParseExpect(const std::string& rest);

/// `expect no message TEXT within MS` and `expect no COMMAND ... within MS`.
ScriptLine ParseExpectNo(const std::string& details) {
    const std::string usage = "expected: expect no message TEXT within MS, or expect no " +
                              std::string("COMMAND ... within MS (1 to ") +
                              std::to_string(ScriptParser::kMaxWaitMilliseconds) + ")";
    const auto [beforeNumber, number] = SplitLastWord(details);
    const auto [expected, within] = SplitLastWord(beforeNumber);
    const auto milliseconds =
        StrictNumber::Parse(number, 1, static_cast<unsigned>(ScriptParser::kMaxWaitMilliseconds));
    const std::string what = SplitWord(expected).first;
    if (within != "within" || !milliseconds || what.empty() || what == "no" || what == "datagram") {
        return Malformed(usage);
    }
    ScriptLine line = ParseExpect(expected);
    if (line.status == ScriptLine::Status::Command) {
        line.command.absent = true;
        line.command.milliseconds = static_cast<int>(*milliseconds);
    }
    return line;
}

ScriptLine ParseExpect(const std::string& rest) {
    const auto [what, details] = SplitWord(rest);
    ScriptCommand command;
    if (what == "message" && !details.empty()) {
        command.kind = Kind::ExpectMessage;
        command.text = details;
        return Command(command);
    }
    if (what == "no") {
        return ParseExpectNo(details);
    }
    ScriptLine expectCommand = ParseExpectCommand(what, details);
    if (expectCommand.status != ScriptLine::Status::Blank) {
        return expectCommand;
    }
    const std::vector<std::string> words = Words(details);
    if (what != "datagram" || words.size() != 2 || (words[1] != "keyDown" && words[1] != "keyUp")) {
        return Malformed(
            "expected: expect datagram ACTION keyDown|keyUp, expect message TEXT, expect no ... "
            "within MS, or expect " +
            ExpectedCommand::Forms());
    }
    if (!IsUtf8(words[0])) {
        return Malformed("the action is not valid UTF-8");
    }
    command.kind = Kind::ExpectDatagram;
    command.action = words[0];
    command.text = words[1];
    return Command(command);
}

ScriptLine ParseRaw(const std::string& text) {
    if (text.empty()) {
        return Malformed("expected: raw TEXT");
    }
    ScriptCommand command;
    command.kind = Kind::Raw;
    command.text = text;
    return Command(command);
}

}  // namespace

ScriptLine ScriptParser::Parse(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();  // scripts written on Windows
    }
    const auto [name, rest] = SplitWord(text);
    if (name.empty() || name[0] == '#') {
        return {};
    }
    for (const WordCommand& shape : kWordCommands) {
        if (name == shape.name) {
            return ParseWords(shape, rest);
        }
    }
    for (const TextCommand& shape : kTextCommands) {
        if (name == shape.name) {
            return ParseText(shape, rest);
        }
    }
    if (name == "send" || name == "settings") {
        return ParseKeyJson(rest, name == "send" ? Kind::Send : Kind::Settings);
    }
    if (name == "global-settings") {
        return ParseGlobalSettings(rest);
    }
    if (name == "title-changed") {
        return ParseTitleChanged(rest);
    }
    if (name == "turn") {
        return ParseTurn(rest);
    }
    if (name == "raw") {
        return ParseRaw(rest);
    }
    if (name == "wait") {
        return ParseWait(rest);
    }
    if (name == "close") {
        return ParseClose(rest);
    }
    if (name == "expect") {
        return ParseExpect(rest);
    }
    return Malformed("unknown command \"" + name + "\"");
}

std::vector<std::string> ScriptParser::PressScript(const std::vector<std::string>& actions,
                                                   bool expectDatagrams) {
    std::vector<std::string> keys;  // one key per distinct action, in order of first mention
    for (const std::string& action : actions) {
        if (std::find(keys.begin(), keys.end(), action) == keys.end()) {
            keys.push_back(action);
        }
    }
    auto key = [&keys](const std::string& action) {
        const auto position = std::find(keys.begin(), keys.end(), action) - keys.begin();
        return action + " key-" + std::to_string(position + 1);
    };
    std::vector<std::string> script;
    script.reserve(2 * keys.size() + 4 * actions.size());
    for (const std::string& action : keys) {
        script.push_back("appear " + key(action));
    }
    for (const std::string& action : actions) {
        if (!expectDatagrams) {
            script.push_back("press " + key(action));
            continue;
        }
        script.push_back("down " + key(action));
        script.push_back("expect datagram " + action + " keyDown");
        script.push_back("up " + key(action));
        script.push_back("expect datagram " + action + " keyUp");
    }
    for (const std::string& action : keys) {
        script.push_back("disappear " + key(action));
    }
    return script;
}

std::optional<int> ScriptParser::Ticks(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const auto magnitude = StrictNumber::Parse(negative ? text.substr(1) : text, 0, kMaxTicks);
    if (!magnitude) {
        return std::nullopt;
    }
    return negative ? -static_cast<int>(*magnitude) : static_cast<int>(*magnitude);
}

std::vector<std::string> ScriptParser::DialScript(const std::vector<std::string>& steps,
                                                  bool expectDatagrams) {
    const std::string dial = std::string(DialPresses::kDialAction) + " dial-1";
    std::vector<std::string> script = {"dial-appear " + dial};
    auto expectPresses = [&](const std::string& action, long long count) {
        for (long long press = 0; expectDatagrams && press < count; ++press) {
            script.push_back("expect datagram " + action + " keyDown");
            script.push_back("expect datagram " + action + " keyUp");
        }
    };
    for (const std::string& step : steps) {
        const auto [name, ticks] = SplitWord(step);
        if (name == "turn") {
            script.push_back("turn " + dial);
            script.back().append(" ").append(ticks);
            const long long count = Ticks(ticks).value_or(0);
            expectPresses(
                count < 0 ? DialPresses::kCounterClockwiseAction : DialPresses::kClockwiseAction,
                std::min<long long>(std::llabs(count), DialPresses::kMaxPresses));
        } else if (name == "push") {
            script.push_back("push " + dial);
            expectPresses(DialPresses::kPushAction, 1);
        } else if (name == "tap") {
            script.push_back("tap " + dial);
            expectPresses(DialPresses::kTapAction, 1);
        }
    }
    script.push_back("dial-disappear " + dial);
    return script;
}
