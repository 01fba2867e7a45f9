#include "Common/ESDEventScanner.h"

#include <algorithm>

#include "Common/EPLJSONUtils.h"
#include "Common/ESDJSONSkimmer.h"
#include "Common/ESDPlainJSONReader.h"

// The JSON parser spends most of a key event's time building values nobody reads and copying
// the payload. The plain reader takes the common form in one pass; on any byte outside it, it
// gives up and the general way reads the message: the skimmer checks all of it and the parser
// reads only the members the dispatcher reads. Text the skimmer refuses is refused there: a
// whole parse would build what nobody reads, and the parser takes text the skimmer does not
// (it ends its input at a NUL).

namespace {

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
            text->assign(value);
            return true;
        }
        return reader.Value(nullptr, 1);
    }
    json* object = key == "payload"      ? &fields.payload
                   : key == "deviceInfo" ? &fields.deviceInfo
                                         : nullptr;
    if (object != nullptr) {
        *object = nullptr;
        if (reader.Peek() != '{') {
            if (object == &fields.payload) {
                fields.payloadText = {};
            }
            return reader.Value(nullptr, 1);
        }
        const std::size_t start = reader.Offset();
        const bool read = reader.Object(readObjects ? object : nullptr, 1);
        if (object == &fields.payload) {
            fields.payloadText = message.substr(start, reader.Offset() - start);
        }
        return read;
    }
    return reader.Value(nullptr, 1);
}

// A member name written with escapes (rare), decoded as the parser would. Empty, which names
// none of ours, when it is longer than any spelling of a name of `longest` bytes (six bytes a
// character at most), so a long name is never built, or when the parser cannot decode it (a
// lone surrogate).
std::string DecodedName(std::string_view key, std::size_t longest) {
    constexpr std::size_t kLongestEscape = 6;  // \uXXXX
    if (key.size() > kLongestEscape * longest) {
        return "";
    }
    try {
        return json::parse(std::string("\"").append(key).append("\"")).get<std::string>();
    } catch (const json::exception&) {
        return "";
    }
}

// The text of each member the dispatcher reads, as written; a repeated key keeps its last.
struct MemberTexts {
    std::string_view event, context, action, device, payload, deviceInfo;

    void Keep(std::string_view key, std::string_view value) {
        std::string decoded;
        if (key.find('\\') != std::string_view::npos) {
            decoded = DecodedName(key, std::string_view("deviceInfo").size());
            key = decoded;
        }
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

// A member the dispatcher reads as text: "" unless it is a string. Only here does a string the
// parser cannot read (a lone surrogate) raise its error.
std::string TextOf(std::string_view value) {
    if (value.empty() || value.front() != '"') {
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

// A member the dispatcher reads as an object: null unless it is one.
json ObjectOf(std::string_view value) {
    return IsObject(value) ? EPLJSONUtils::Parse(value) : json();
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

ESDEventFields ESDEventScanner::Read(std::string_view message, bool readObjects) {
    ESDEventFields fields;
    if (Scan(message, fields, readObjects)) {
        return fields;
    }
    return Parse(message, readObjects);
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
        fields.payload = ObjectOf(texts.payload);
        fields.deviceInfo = ObjectOf(texts.deviceInfo);
    }
    if (IsObject(texts.payload)) {
        fields.payloadText = texts.payload;
    }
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
            members[std::string(key)] = EPLJSONUtils::Parse(value);
        } else {
            members.erase(std::string(key));
        }
    });
    return members;
}

bool ESDEventScanner::Scan(std::string_view message, ESDEventFields& fields, bool readObjects) {
    ESDPlainJSONReader reader(message);
    return reader.Members([&](std::string_view key) {
        return ReadMember(reader, message, key, fields, readObjects);
    }) && reader.AtEnd();
}
