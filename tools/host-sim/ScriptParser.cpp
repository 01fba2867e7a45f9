/*
 * Reads one script line into a ScriptLine that is blank, malformed with a message, or a command,
 * and also writes whole scripts for key presses and dial steps in the same syntax. Parse splits
 * off the first word, looks for it among the events, then the bare steps, then the remaining
 * steps, and hands the rest of the line to a parser for that shape. Those parsers fill a command
 * of their own and return it only when their checks have passed. Texts and JSON may hold blanks,
 * so they are reached by peeling words off the front, or off the end for "within MS". No state is
 * kept between lines.
 */
#include "host-sim/ScriptParser.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "devkit/StrictNumber.h"
#include "host-sim/ExpectedCommand.h"
#include "host-sim/ScriptEvent.h"
#include "remote/DialPresses.h"

namespace {

using Kind = ScriptCommand::Kind;
// Only these two separate words; a carriage return, for one, counts as part of a word.
const char* const kBlanks = " \t";
/// The largest state number an expectation takes: the host's 32-bit range.
constexpr unsigned kMaxState = 2147483647;

/// The host's own steps that take no words.
const std::pair<const char*, Kind> kBareSteps[] = {
    {"drop", Kind::Drop},
    {"terminate", Kind::Terminate},
};

/// The first word of `text` and the rest after the blanks that follow it.
std::pair<std::string, std::string> SplitWord(const std::string& text) {
    // Leading blanks go, but trailing ones stay with the rest: "raw hi  " gives "raw" and "hi  ".
    const std::size_t start = text.find_first_not_of(kBlanks);
    // An empty first word means the text held nothing but blanks. Callers rely on this to detect a
    // missing word.
    if (start == std::string::npos) {
        return {"", ""};
    }
    const std::size_t end = text.find_first_of(kBlanks, start);
    if (end == std::string::npos) {
        return {text.substr(start), ""};
    }
    // When only blanks follow the word the rest is empty, so "wake   " counts as having no further
    // words.
    const std::size_t rest = text.find_first_not_of(kBlanks, end);
    return {text.substr(start, end - start), rest == std::string::npos ? "" : text.substr(rest)};
}

// The words of the text in order, without the blanks between them; empty for a blank text.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    // SplitWord returns a finished pair before std::tie assigns it, so passing in the very string
    // that is then overwritten does no harm.
    for (auto [word, rest] = SplitWord(text); !word.empty();
         std::tie(word, rest) = SplitWord(rest)) {
        words.push_back(word);
    }
    return words;
}

/// Texts that go into JSON must be UTF-8; `raw` is the way to send anything else.
bool IsUtf8(const std::string& text) {
    // Building the value does not check the text; dump does, and throws a type_error at invalid
    // UTF-8. The dumped string itself is not needed.
    try {
        nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// True for an empty list, which lets a step without words through.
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
    // Parsing and dumping drops the blanks outside strings and sorts the object keys: {"b": 1,
    // "a": 2} becomes {"a":2,"b":1}.
    try {
        const nlohmann::json value = nlohmann::json::parse(text);
        if (object && !value.is_object()) {
            return "the settings are not a JSON object";
        }
        // Assigned only after every step that can fail, so the output keeps its old value when an
        // error is returned.
        json = value.dump();
        return "";
    } catch (const nlohmann::json::exception& error) {
        return std::string(object ? "the settings are" : "the payload is") +
               " not JSON: " + error.what();
    }
}

/// `count` words (2: ACTION CONTEXT, 1: DEVICE, 0: nothing) into `command`, and the key's
/// settings after them when `settings` allows them.
ScriptLine ParseWords(ScriptCommand command, const std::string& rest, std::size_t count,
                      bool settings, const std::string& usage) {
    // Splits settings into words as well, but only to count them. In the line "appear A k1 {"n":
    // 1}" the rest has four words where the count is 2, so there is something after the context.
    std::vector<std::string> words = Words(rest);
    std::string given;
    if (settings && words.size() > count) {
        // The settings are the rest after the words, blanks and all.
        given = SplitWord(SplitWord(rest).second).second;
        // Cuts the pieces of the settings off again, so that the count below holds and the UTF-8
        // check sees just the leading words. The JSON parser checks the settings.
        words.resize(count);
    }
    // Catches too few words, and too many where no settings are allowed: a third word after "down
    // A k1" is an error, not ignored.
    if (words.size() != count) {
        return Malformed(usage);
    }
    if (!AllUtf8(words)) {
        return Malformed("the words are not valid UTF-8");
    }
    // A count of 0 sets neither field.
    if (count == 2) {
        command.action = words[0];
        command.context = words[1];
    } else if (count == 1) {
        command.device = words[0];
    }
    // Without settings the command's text is left as it came in, so a key that gives none differs
    // from one that gives {}.
    const std::string error = given.empty() ? "" : CompactJson(given, true, command.text);
    return error.empty() ? Command(command) : Malformed(error);
}

/// ACTION CONTEXT JSON, the JSON an object when `object`.
ScriptLine ParseKeyJson(ScriptCommand command, const std::string& rest, bool object,
                        const std::string& usage) {
    const auto [action, afterAction] = SplitWord(rest);
    const auto [context, payload] = SplitWord(afterAction);
    // Testing the last part is enough: when the action or the context is missing, everything after
    // it is empty too.
    if (payload.empty()) {
        return Malformed(usage);
    }
    // The payload is not in this list because CompactJson refuses invalid UTF-8 in it.
    if (!AllUtf8({action, context})) {
        return Malformed("the words are not valid UTF-8");
    }
    command.action = action;
    command.context = context;
    const std::string error = CompactJson(payload, object, command.text);
    return error.empty() ? Command(command) : Malformed(error);
}

// The rest of the line is one JSON object, with no key before it.
ScriptLine ParseJsonObject(ScriptCommand command, const std::string& rest,
                           const std::string& usage) {
    if (rest.empty()) {
        return Malformed(usage);
    }
    const std::string error = CompactJson(rest, true, command.text);
    return error.empty() ? Command(command) : Malformed(error);
}

// Takes the rest as it stands, trailing blanks included.
ScriptLine ParseText(ScriptCommand command, const std::string& rest, const std::string& usage) {
    if (rest.empty()) {
        return Malformed(usage);
    }
    if (!IsUtf8(rest)) {
        return Malformed("the text is not valid UTF-8");
    }
    command.text = rest;
    return Command(command);
}

/// ACTION CONTEXT and the rest of the line, which may be empty.
ScriptLine ParseKeyText(ScriptCommand command, const std::string& rest, const std::string& usage) {
    const auto [action, afterAction] = SplitWord(rest);
    const auto [context, text] = SplitWord(afterAction);
    // Covers a missing action as well, since no context can follow it. The text is not tested,
    // because empty is allowed.
    if (context.empty()) {
        return Malformed(usage);
    }
    if (!AllUtf8({action, context, text})) {
        return Malformed("the words are not valid UTF-8");
    }
    command.action = action;
    command.context = context;
    command.text = text;
    return Command(command);
}

ScriptLine ParseKeyTicks(ScriptCommand command, const std::string& rest, const std::string& usage) {
    const std::vector<std::string> words = Words(rest);
    // The count is checked before the third word is touched, and a wrong count and a bad number
    // both end as nullopt. Past the check below there are exactly three words, so indexing them is
    // in range.
    const auto ticks = words.size() == 3 ? ScriptParser::Ticks(words[2]) : std::nullopt;
    if (!ticks) {
        return Malformed(usage);
    }
    if (!AllUtf8({words[0], words[1]})) {
        return Malformed("the words are not valid UTF-8");
    }
    command.action = words[0];
    command.context = words[1];
    command.ticks = *ticks;
    return Command(command);
}

/// The words after the name of `event`, in the shape its row gives them.
ScriptLine ParseEvent(const ScriptEvent& event, const std::string& rest) {
    using Arguments = ScriptEvent::Arguments;
    ScriptCommand command;
    command.kind = Kind::Event;
    // The event is a row of the static table, so the address outlives the command.
    command.event = &event;
    // The blank is added only when there are words to name: "wake" gives "expected: wake" with
    // nothing trailing.
    const std::string usage =
        std::string("expected: ") + event.word + (*event.usage == '\0' ? "" : " ") + event.usage;
    // ParseWords gets the number of words each shape requires; the shapes that end in free text or
    // JSON have parsers that leave its blanks alone.
    switch (event.arguments) {
        case Arguments::Nothing:
            return ParseWords(command, rest, 0, false, usage);
        case Arguments::Key:
            return ParseWords(command, rest, 2, false, usage);
        case Arguments::KeyAndSettings:
            return ParseWords(command, rest, 2, true, usage);
        case Arguments::Device:
            return ParseWords(command, rest, 1, false, usage);
        case Arguments::Text:
            return ParseText(command, rest, usage);
        case Arguments::KeyAndText:
            return ParseKeyText(command, rest, usage);
        case Arguments::KeyAndJson:
            return ParseKeyJson(command, rest, false, usage);
        case Arguments::KeyAndJsonObject:
            return ParseKeyJson(command, rest, true, usage);
        case Arguments::JsonObject:
            return ParseJsonObject(command, rest, usage);
        case Arguments::KeyAndTicks:
            return ParseKeyTicks(command, rest, usage);
    }
    // Every listed shape returns above; this serves a value outside the enum and gives the
    // function a result on all paths.
    return Malformed(usage);
}

// A wait of 0 is accepted here, while the limit of an "expect no" starts at 1.
ScriptLine ParseWait(const std::string& rest) {
    const std::vector<std::string> words = Words(rest);
    const std::string usage =
        "expected: wait MS (0 to " + std::to_string(ScriptParser::kMaxWaitMilliseconds) + ")";
    // Exactly one word is wanted, so "wait" and "wait 5 ms" both give the usage message.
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

// The reason may be empty, since a bare "close" is a valid step.
ScriptLine ParseClose(const std::string& reason) {
    // Counts bytes, not characters: an accented letter that takes two bytes in UTF-8 counts twice.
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
    // A default ScriptLine is Blank, which ParseExpect reads as "not a command's name" and goes on
    // to its other form.
    if (form == nullptr) {
        return {};
    }
    ScriptCommand command;
    command.kind = Kind::ExpectCommand;
    command.command = name;
    const std::string usage = std::string("expected: expect ") + form->usage;
    const bool hasContext = form->shape == Shape::Context || form->shape == Shape::ContextText ||
                            form->shape == Shape::ContextJson || form->shape == Shape::ContextState;
    // Split off for every form, but used only by those with a context.
    const auto [context, afterContext] = SplitWord(details);
    if (hasContext) {
        if (context.empty() || !IsUtf8(context)) {
            return Malformed(usage + " (valid UTF-8)");
        }
        command.context = context;
    }
    // A form without a context needs the whole details; taking the part after the first word would
    // lose the start of its text or JSON.
    const std::string& rest = hasContext ? afterContext : details;
    switch (form->shape) {
        case Shape::Nothing:
        case Shape::Context:
            // Both forms are complete at this point, so a further word is an error.
            if (!rest.empty()) {
                return Malformed(usage);
            }
            break;
        case Shape::ContextJson:
        case Shape::Json: {
            // An empty rest gets the usage message instead of the JSON parser's. Any JSON value
            // will do, and it is stored compactly, whatever the script's spacing and key order.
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
            // Written back from the number, so the text is its plain decimal form.
            command.text = std::to_string(*state);
            break;
        }
        case Shape::ContextText:
        case Shape::Text:
            // A text after a context may be empty, but a form that consists of the text alone
            // needs one.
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
    // Works from the end, so trailing blanks are ignored. For "a  b " the word ends at index 3,
    // the blank before it is at 2, and the text before that ends at 0, giving "a" and "b".
    const std::size_t end = text.find_last_not_of(kBlanks);
    if (end == std::string::npos) {
        return {"", ""};
    }
    const std::size_t blank = text.find_last_of(kBlanks, end);
    const std::size_t start = blank == std::string::npos ? 0 : blank + 1;
    // Stays npos for a lone word, with or without blanks ahead of it; the first part is then
    // empty.
    const std::size_t before =
        blank == std::string::npos ? std::string::npos : text.find_last_not_of(kBlanks, blank);
    return {before == std::string::npos ? "" : text.substr(0, before + 1),
            text.substr(start, end + 1 - start)};
}

// Declared ahead because ParseExpectNo and ParseExpect call each other.
ScriptLine ParseExpect(const std::string& rest);

/// `expect no message TEXT within MS` and `expect no COMMAND ... within MS`.
ScriptLine ParseExpectNo(const std::string& details) {
    const std::string usage = "expected: expect no message TEXT within MS, or expect no " +
                              std::string("COMMAND ... within MS (1 to ") +
                              std::to_string(ScriptParser::kMaxWaitMilliseconds) + ")";
    // Read from the end because the text may itself hold such words: "message within 5 within 200"
    // leaves "message within 5" as what is expected, and 200 as the limit.
    const auto [beforeNumber, number] = SplitLastWord(details);
    const auto [expected, within] = SplitLastWord(beforeNumber);
    const auto milliseconds =
        StrictNumber::Parse(number, 1, static_cast<unsigned>(ScriptParser::kMaxWaitMilliseconds));
    const std::string what = SplitWord(expected).first;
    // Refusing a second "no" keeps the calls between the two functions one level deep. A datagram
    // has no "no" form.
    if (within != "within" || !milliseconds || what.empty() || what == "no" || what == "datagram") {
        return Malformed(usage);
    }
    // What must not come is parsed just as if it were expected, then marked absent. A malformed
    // one passes through with its own message.
    ScriptLine line = ParseExpect(expected);
    if (line.status == ScriptLine::Status::Command) {
        line.command.absent = true;
        line.command.milliseconds = static_cast<int>(*milliseconds);
    }
    return line;
}

// Tries a message, then "no", then the forms of ExpectedCommand, and a datagram last.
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
    // A malformed command is returned too, so its own usage message is not replaced by the general
    // one below.
    if (expectCommand.status != ScriptLine::Status::Blank) {
        return expectCommand;
    }
    const std::vector<std::string> words = Words(details);
    // The count is tested first, so the second word is read only when it exists.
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

// Only the blanks before the text are lost; those inside and after it are sent.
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
    // The carriage return is no blank to SplitWord, so without this a line such as "wake" would
    // end in an unknown word.
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();  // scripts written on Windows
    }
    const auto [name, rest] = SplitWord(text);
    // A comment may be indented, but the mark counts only at the start of the first word; later in
    // a line it is ordinary text.
    if (name.empty() || name[0] == '#') {
        return {};
    }
    // Events are looked up first, so a row named like one of the steps below would hide that step.
    if (const ScriptEvent* event = ScriptEvent::Named(name)) {
        return ParseEvent(*event, rest);
    }
    for (const auto& [step, kind] : kBareSteps) {
        if (name == step) {
            ScriptCommand command;
            command.kind = kind;
            // A count of 0 makes any word after the step an error.
            return ParseWords(command, rest, 0, false, std::string("expected: ") + step);
        }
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

// Every key appears before the first press and disappears after the last. For actions A, B, A
// without datagrams: appear A key-1, appear B key-2, press A key-1, press B key-2, press A key-1,
// then both disappear.
std::vector<std::string> ScriptParser::PressScript(const std::vector<std::string>& actions,
                                                   bool expectDatagrams) {
    std::vector<std::string> keys;  // one key per distinct action, in order of first mention
    for (const std::string& action : actions) {
        if (std::find(keys.begin(), keys.end(), action) == keys.end()) {
            keys.push_back(action);
        }
    }
    // Numbers keys from 1 by their place in the list. It is called only with actions from that
    // list, so the search finds one.
    auto key = [&keys](const std::string& action) {
        const auto position = std::find(keys.begin(), keys.end(), action) - keys.begin();
        return action + " key-" + std::to_string(position + 1);
    };
    std::vector<std::string> script;
    // Two lines for each key and at most four for each action: A, B, A needs 4 + 12 = 16 with
    // datagrams, and fewer without.
    script.reserve(2 * keys.size() + 4 * actions.size());
    for (const std::string& action : keys) {
        script.push_back("appear " + key(action));
    }
    for (const std::string& action : actions) {
        if (!expectDatagrams) {
            script.push_back("press " + key(action));
            continue;
        }
        // Down and up are sent apart here, unlike "press", so that each expectation stands right
        // after the event that causes it.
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

// The sign is taken off and put back, so one limit serves both directions: "-3" is parsed as 3 and
// returned as -3. A lone "-" leaves an empty text to parse.
std::optional<int> ScriptParser::Ticks(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const auto magnitude = StrictNumber::Parse(negative ? text.substr(1) : text, 0, kMaxTicks);
    if (!magnitude) {
        return std::nullopt;
    }
    return negative ? -static_cast<int>(*magnitude) : static_cast<int>(*magnitude);
}

// Runs all steps on a single dial, which appears first and disappears last. With datagrams, each
// step is followed by a down and an up expectation for each press it should cause.
std::vector<std::string> ScriptParser::DialScript(const std::vector<std::string>& steps,
                                                  bool expectDatagrams) {
    const std::string dial = std::string(DialPresses::kDialAction) + " dial-1";
    std::vector<std::string> script = {"dial-appear " + dial};
    // The flag is part of the loop condition, so without datagrams this adds no lines.
    auto expectPresses = [&](const std::string& action, long long count) {
        for (long long press = 0; expectDatagrams && press < count; ++press) {
            script.push_back("expect datagram " + action + " keyDown");
            script.push_back("expect datagram " + action + " keyUp");
        }
    };
    for (const std::string& step : steps) {
        const auto [name, ticks] = SplitWord(step);
        if (name == "turn") {
            // The ticks are copied as written, so Parse still judges them when the line is run.
            script.push_back("turn " + dial);
            script.back().append(" ").append(ticks);
            // Ticks that do not parse count as 0 and so expect no presses. Otherwise the sign
            // picks the action and the size gives the number of presses, at most kMaxPresses.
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
