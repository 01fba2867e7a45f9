#include "reading/ESDEventScanner.h"

#include <algorithm>

#include "Common/EPLJSONUtils.h"
#include "reading/ESDJSONEscapes.h"
#include "reading/ESDJSONSkimmer.h"
#include "reading/ESDPlainJSONReader.h"
#include "reading/ReadingLimits.h"

// The JSON parser spends most of a key event's time building values nobody reads and copying
// the payload. The plain reader takes the common form in one pass; on any byte outside it, it
// gives up and the general way reads the message: the skimmer checks all of it and the parser
// reads only the members the dispatcher reads. Text the skimmer refuses is refused there: a
// whole parse would build what nobody reads, and the parser takes text the skimmer does not
// (it ends its input at a NUL).

namespace {

// The payload's member `key` when it is one of the texts the dispatcher reads in a payload.
std::string* PayloadText(std::string_view key, ESDEventFields& fields) {
    return key == "application" ? &fields.application : key == "url" ? &fields.url : nullptr;
}

// The payload text that the event of `fields` reads, if any.
std::string* TextTheEventReads(ESDEventFields& fields) {
    const std::string_view event = fields.event;
    if (event == "applicationDidLaunch" || event == "applicationDidTerminate") {
        return &fields.application;
    }
    return event == "didReceiveDeepLink" ? &fields.url : nullptr;
}

// The payload, built or only checked, and the texts in it that the dispatcher reads either way.
bool ReadPayload(ESDPlainJSONReader& reader, ESDEventFields& fields, bool readObjects) {
    fields.payload = nullptr;
    fields.application.clear();
    fields.url.clear();
    if (reader.Peek() != '{') {
        return reader.Value(nullptr, 1);
    }
    json* payload = readObjects ? &(fields.payload = json::object()) : nullptr;
    return reader.Members([&](std::string_view key) {
        json* member = payload != nullptr ? &(*payload)[std::string(key)] : nullptr;
        std::string* text = PayloadText(key, fields);
        if (text != nullptr) {
            text->clear();
        }
        if (text == nullptr || reader.Peek() != '"') {
            return reader.Value(member, 2);
        }
        std::string_view value;
        if (!reader.String(value)) {
            return false;
        }
        text->assign(value);
        if (member != nullptr) {
            *member = *text;
        }
        return true;
    });
}

// The top-level member `key`: a text the dispatcher reads, an object it reads, or one it skips.
// Each occurrence resets the field first, so a repeated key leaves its last value.
bool ReadMember(ESDPlainJSONReader& reader, std::string_view message, std::string_view key,
                ESDEventFields& fields, bool readObjects) {
    std::string* text = key == "event"     ? &fields.event
                        : key == "context" ? &fields.context
                        : key == "action"  ? &fields.action
                        : key == "device"  ? &fields.device
                                           : nullptr;
    if (text != nullptr) {
        text->clear();
        std::string_view value;
        if (reader.Peek() == '"') {
            if (!reader.String(value)) {
                return false;
            }
            text->append(value);  // to the cleared text: the call assign makes is a longer one
            return true;
        }
        return reader.Value(nullptr, 1);
    }
    if (key == "payload") {
        const bool object = reader.Peek() == '{';
        const std::size_t start = reader.Offset();
        const bool read = ReadPayload(reader, fields, readObjects);
        fields.payloadText =
            object ? message.substr(start, reader.Offset() - start) : std::string_view();
        return read;
    }
    if (key == "deviceInfo") {
        fields.deviceInfo = nullptr;
        return reader.Peek() == '{' ? reader.Object(readObjects ? &fields.deviceInfo : nullptr, 1)
                                    : reader.Value(nullptr, 1);
    }
    return reader.Value(nullptr, 1);
}

// A member name written with escapes (rare), decoded as the parser would. Empty, which names
// none of ours, when it is longer than any spelling of a name of `longest` bytes (six bytes a
// character at most), so a long name is never built, or when the parser cannot decode it (a
// lone surrogate): a message may hold millions of such names, and none costs an exception.
std::string DecodedName(std::string_view key, std::size_t longest) {
    constexpr std::size_t kLongestEscape = 6;  // \uXXXX
    std::string decoded;
    if (key.size() > kLongestEscape * longest || !ESDJSONEscapes::Decode(key, decoded)) {
        return "";
    }
    return decoded;
}

// The longest name the readers look for, in a message or in its payload.
constexpr std::size_t kLongestName = std::string_view("application").size();

// A member's name as the parser reads it; one written with escapes is decoded into `decoded`.
std::string_view NameOf(std::string_view key, std::string& decoded) {
    if (key.find('\\') == std::string_view::npos) {
        return key;
    }
    decoded = DecodedName(key, kLongestName);
    return decoded;
}

// The text of each member the dispatcher reads, as written; a repeated key keeps its last.
struct MemberTexts {
    std::string_view event, context, action, device, payload, deviceInfo;

    void Keep(std::string_view key, std::string_view value) {
        std::string decoded;
        key = NameOf(key, decoded);
        std::string_view* text = key == "event"        ? &event
                                 : key == "context"    ? &context
                                 : key == "action"     ? &action
                                 : key == "device"     ? &device
                                 : key == "payload"    ? &payload
                                 : key == "deviceInfo" ? &deviceInfo
                                                       : nullptr;
        if (text != nullptr) {
            *text = value;
        }
    }
};

// Reads a value with the JSON library without building any of it, and raises the library's
// own error for what it cannot represent (a number out of its range, a lone surrogate).
struct RepresentableCheck {
    bool null() { return true; }
    bool boolean(bool /*value*/) { return true; }
    bool number_integer(json::number_integer_t /*value*/) { return true; }
    bool number_unsigned(json::number_unsigned_t /*value*/) { return true; }
    bool number_float(json::number_float_t /*value*/, const json::string_t& /*text*/) {
        return true;
    }
    bool string(json::string_t& /*value*/) { return true; }
    bool binary(json::binary_t& /*value*/) { return true; }
    bool start_object(std::size_t /*size*/) { return true; }
    bool key(json::string_t& /*name*/) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t /*size*/) { return true; }
    bool end_array() { return true; }
    template <typename Error>
    bool parse_error(std::size_t /*at*/, const std::string& /*token*/, const Error& error) {
        throw error;
    }
};

// A member read of another type than the one wanted still counts as read: what the library
// cannot represent in it refuses the message, as a parse of the whole message would.
void CheckRepresentable(std::string_view value) {
    RepresentableCheck check;
    json::sax_parse(value.begin(), value.end(), &check);
}

// A member the dispatcher reads as text: "" unless it is a string. Only here does a string the
// parser cannot read (a lone surrogate) raise its error.
std::string TextOf(std::string_view value) {
    if (value.empty()) {
        return "";
    }
    if (value.front() != '"') {
        CheckRepresentable(value);
        return "";
    }
    if (value.find('\\') == std::string_view::npos) {
        return std::string(value.substr(1, value.size() - 2));  // checked UTF-8, nothing escaped
    }
    return json::parse(value).get<std::string>();
}

bool IsObject(std::string_view value) {
    return !value.empty() && value.front() == '{';
}

// The texts the dispatcher reads in the payload of `event`, from the payload as written (the
// skimmer has checked it). Only the event that reads one decodes it: only what is read can fail.
// A lone surrogate in it is read as the replacement character, as in the payload built.
void ReadPayloadTexts(std::string_view payload, ESDEventFields& fields) {
    std::string* wanted = TextTheEventReads(fields);
    if (wanted == nullptr || !IsObject(payload)) {
        return;
    }
    std::string_view value;
    ESDJSONSkimmer::Members(payload, [&](std::string_view key, std::string_view member) {
        std::string decoded;
        if (PayloadText(NameOf(key, decoded), fields) == wanted) {
            value = member;  // a repeated key keeps its last
        }
    });
    std::string mended;
    *wanted = TextOf(ESDJSONEscapes::WithoutLoneSurrogates(value, mended));
}

// A member the dispatcher reads as an object: null unless it is one (and representable, like
// any member read). The skimmer has checked the whole message, its depth included: the parser
// alone reads the member.
json ObjectOf(std::string_view value) {
    if (IsObject(value)) {
        return json::parse(value);
    }
    if (!value.empty()) {
        CheckRepresentable(value);
    }
    return json();
}

// The payload: an inspector that cuts a text inside a character leaves a lone surrogate in the
// settings, which the host then sends with every event of the key. Read as the replacement
// character, it leaves the key working.
json PayloadOf(std::string_view value) {
    std::string mended;
    return ObjectOf(ESDJSONEscapes::WithoutLoneSurrogates(value, mended));
}

// A number, true, false or null: a value whose text is short to build, unlike a string's.
bool IsSimple(std::string_view value) {
    return value.front() != '"' && value.front() != '{' && value.front() != '[';
}

[[noreturn]] void Refuse(const ESDJSONSkimmer::Result& skim) {
    if (skim.tooDeep) {
        throw EPLJSONUtils::NestingError();
    }
    // The parser's way of counting: the first byte is byte 1.
    throw json::parse_error::create(101, skim.at + 1, "syntax error: not a JSON text", nullptr);
}

}  // namespace

void ESDEventFields::Clear() {
    for (std::string* text : {&event, &context, &action, &device, &application, &url}) {
        if (text->capacity() > corvane::kKeptFieldBytes) {
            std::string().swap(*text);
        } else {
            text->clear();
        }
    }
    payload = nullptr;
    deviceInfo = nullptr;
    payloadText = {};
}

ESDEventFields ESDEventScanner::Read(std::string_view message, bool readObjects) {
    ESDEventFields fields;
    ReadInto(message, fields, readObjects);
    return fields;
}

void ESDEventScanner::ReadInto(std::string_view message, ESDEventFields& fields, bool readObjects) {
    fields.Clear();
    if (!Scan(message, fields, readObjects)) {
        fields = Parse(message, readObjects);
    }
}

ESDEventFields ESDEventScanner::Parse(std::string_view message, bool readObjects) {
    MemberTexts texts;
    const ESDJSONSkimmer::Result skim = ESDJSONSkimmer::Members(
        message,
        [&texts](std::string_view key, std::string_view value) { texts.Keep(key, value); });
    if (!skim.wellFormed) {
        Refuse(skim);
    }
    ESDEventFields fields;
    fields.event = TextOf(texts.event);
    fields.context = TextOf(texts.context);
    fields.action = TextOf(texts.action);
    fields.device = TextOf(texts.device);
    if (readObjects) {
        fields.payload = PayloadOf(texts.payload);
        fields.deviceInfo = ObjectOf(texts.deviceInfo);
    }
    if (IsObject(texts.payload)) {
        fields.payloadText = texts.payload;
    }
    ReadPayloadTexts(texts.payload, fields);
    return fields;
}

json ESDEventScanner::ObjectMembers(std::string_view object,
                                    std::initializer_list<std::string_view> names) {
    if (object.empty()) {
        return nullptr;
    }
    std::size_t longest = 0;
    for (const std::string_view name : names) {
        longest = std::max(longest, name.size());
    }
    json members = json::object();
    ESDJSONSkimmer::Members(object, [&](std::string_view key, std::string_view value) {
        std::string decoded;
        if (key.find('\\') != std::string_view::npos) {
            decoded = DecodedName(key, longest);
            key = decoded;
        }
        if (std::find(names.begin(), names.end(), key) == names.end()) {
            return;
        }
        // A repeated name keeps its last value, as the parser would; one no longer taken goes.
        if (IsSimple(value)) {
            members[std::string(key)] = json::parse(value);  // nothing nested
        } else {
            members.erase(std::string(key));
        }
    });
    return members;
}

bool ESDEventScanner::Scan(std::string_view message, ESDEventFields& fields, bool readObjects) {
    ESDPlainJSONReader reader(message);
    if (!reader.Members([&](std::string_view key) {
            return ReadMember(reader, message, key, fields, readObjects);
        }) ||
        !reader.AtEnd()) {
        return false;
    }
    // The event may come after its payload: only now is it known which text it reads. The
    // general way decodes only that one, and both ways give the same fields.
    const std::string* read = TextTheEventReads(fields);
    for (std::string* text : {&fields.application, &fields.url}) {
        if (text != read) {
            text->clear();
        }
    }
    return true;
}
