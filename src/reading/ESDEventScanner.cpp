#include "reading/ESDEventScanner.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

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

// What the dispatcher makes of a member of the message.
enum class Kind {
    Text,     // a text: "" unless it is a string
    Object,   // an object: null unless it is one
    Payload,  // the payload: an object, its text kept and its texts read (kPayloadTexts)
};

// A member of the message the dispatcher reads and the field it fills.
struct MessageMember {
    std::string_view name;
    Kind kind;
    std::string ESDEventFields::*text;  // for a Text
    json ESDEventFields::*object;       // for an Object or the Payload
};

// The members of the message the dispatcher reads, one row each, read in this order by the
// general way: adding one is adding its field to ESDEventFields and its row here.
constexpr std::array kMessageMembers{
    MessageMember{"event", Kind::Text, &ESDEventFields::event, nullptr},
    MessageMember{"context", Kind::Text, &ESDEventFields::context, nullptr},
    MessageMember{"action", Kind::Text, &ESDEventFields::action, nullptr},
    MessageMember{"device", Kind::Text, &ESDEventFields::device, nullptr},
    MessageMember{"payload", Kind::Payload, nullptr, &ESDEventFields::payload},
    MessageMember{"deviceInfo", Kind::Object, nullptr, &ESDEventFields::deviceInfo},
};

// A text in the payload the dispatcher reads, the field it fills and the events that read it
// (an empty name for none): only those events' messages keep it.
struct PayloadMember {
    std::string_view name;
    std::string ESDEventFields::*text;
    std::array<std::string_view, 2> events;
};

// The texts in the payload the dispatcher reads, one row each: adding one is adding its field
// to ESDEventFields and its row here.
constexpr std::array kPayloadTexts{
    PayloadMember{"application",
                  &ESDEventFields::application,
                  {"applicationDidLaunch", "applicationDidTerminate"}},
    PayloadMember{"url", &ESDEventFields::url, {"didReceiveDeepLink", ""}},
};

// Whether row kRow of kRows is named `name`: the name a constant, which the compiler compares
// in a few words where a name read from the table would cost a call to memcmp.
template <const auto& kRows, std::size_t kRow>
bool RowIsNamed(std::string_view name) {
    constexpr std::string_view kName = kRows[kRow].name;
    return name == kName;
}

// The row of kRows named `name`, null for none.
template <const auto& kRows, std::size_t... kRow>
const auto* RowNamed(std::string_view name, std::index_sequence<kRow...> /*rows*/) {
    const typename std::decay_t<decltype(kRows)>::value_type* found = nullptr;
    static_cast<void>(((RowIsNamed<kRows, kRow>(name) && (found = &kRows[kRow], true)) || ...));
    return found;
}

template <const auto& kRows>
const auto* RowNamed(std::string_view name) {
    return RowNamed<kRows>(name, std::make_index_sequence<kRows.size()>());
}

// The payload's member `key` when it is one of the texts the dispatcher reads in a payload.
std::string* PayloadText(std::string_view key, ESDEventFields& fields) {
    const PayloadMember* member = RowNamed<kPayloadTexts>(key);
    return member != nullptr ? &(fields.*member->text) : nullptr;
}

// The payload text that the event of `fields` reads, if any.
std::string* TextTheEventReads(ESDEventFields& fields) {
    for (const PayloadMember& member : kPayloadTexts) {
        for (const std::string_view event : member.events) {
            if (!event.empty() && event == fields.event) {
                return &(fields.*member.text);
            }
        }
    }
    return nullptr;
}

// Empties the payload's texts but `kept`.
void ClearPayloadTexts(ESDEventFields& fields, const std::string* kept = nullptr) {
    for (const PayloadMember& member : kPayloadTexts) {
        std::string& text = fields.*member.text;
        if (&text != kept) {
            text.clear();
        }
    }
}

// The payload, built or only checked, and the texts in it that the dispatcher reads either way.
bool ReadPayload(ESDPlainJSONReader& reader, ESDEventFields& fields, bool readObjects) {
    fields.payload = nullptr;
    ClearPayloadTexts(fields);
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
    const MessageMember* member = RowNamed<kMessageMembers>(key);
    if (member == nullptr) {
        return reader.Value(nullptr, 1);
    }
    switch (member->kind) {
        case Kind::Text: {
            std::string& text = fields.*member->text;
            text.clear();
            std::string_view value;
            if (reader.Peek() == '"') {
                if (!reader.String(value)) {
                    return false;
                }
                text.append(value);  // to the cleared text: the call assign makes is a longer one
                return true;
            }
            return reader.Value(nullptr, 1);
        }
        case Kind::Payload: {
            const bool object = reader.Peek() == '{';
            const std::size_t start = reader.Offset();
            const bool read = ReadPayload(reader, fields, readObjects);
            fields.payloadText =
                object ? message.substr(start, reader.Offset() - start) : std::string_view();
            return read;
        }
        case Kind::Object: {
            json& object = fields.*member->object;
            object = nullptr;
            return reader.Peek() == '{' ? reader.Object(readObjects ? &object : nullptr, 1)
                                        : reader.Value(nullptr, 1);
        }
    }
    return false;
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

// The longest name of `rows`.
template <typename Rows>
constexpr std::size_t LongestName(const Rows& rows) {
    std::size_t longest = 0;
    for (const auto& row : rows) {
        longest = std::max(longest, row.name.size());
    }
    return longest;
}

// The longest name the readers look for, in a message or in its payload.
constexpr std::size_t kLongestName =
    std::max(LongestName(kMessageMembers), LongestName(kPayloadTexts));

// A member's name as the parser reads it; one written with escapes is decoded into `decoded`.
std::string_view NameOf(std::string_view key, std::string& decoded) {
    if (key.find('\\') == std::string_view::npos) {
        return key;
    }
    decoded = DecodedName(key, kLongestName);
    return decoded;
}

// The text of each member the dispatcher reads, as written, by its row of kMessageMembers; a
// repeated key keeps its last.
struct MemberTexts {
    std::array<std::string_view, kMessageMembers.size()> values;

    void Keep(std::string_view key, std::string_view value) {
        std::string decoded;
        const MessageMember* member = RowNamed<kMessageMembers>(NameOf(key, decoded));
        if (member != nullptr) {
            values[static_cast<std::size_t>(member - kMessageMembers.data())] = value;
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
        throw ESDJSONSkimmer::NestingError();
    }
    // The parser's way of counting: the first byte is byte 1.
    throw json::parse_error::create(101, skim.at + 1, "syntax error: not a JSON text", nullptr);
}

}  // namespace

namespace {

// Empties `text`, keeping its memory up to corvane::kKeptFieldBytes.
void ClearKept(std::string& text) {
    if (text.capacity() > corvane::kKeptFieldBytes) {
        std::string().swap(text);
    } else {
        text.clear();
    }
}

}  // namespace

void ESDEventFields::Clear() {
    for (const MessageMember& member : kMessageMembers) {
        if (member.kind == Kind::Text) {
            ClearKept(this->*member.text);
        } else {
            this->*member.object = nullptr;
        }
    }
    for (const PayloadMember& member : kPayloadTexts) {
        ClearKept(this->*member.text);
    }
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
    std::string_view payload;
    for (std::size_t row = 0; row < kMessageMembers.size(); ++row) {
        const MessageMember& member = kMessageMembers[row];
        const std::string_view value = texts.values[row];
        switch (member.kind) {
            case Kind::Text:
                fields.*member.text = TextOf(value);
                break;
            case Kind::Object:
                if (readObjects) {
                    fields.*member.object = ObjectOf(value);
                }
                break;
            case Kind::Payload:
                if (readObjects) {
                    fields.*member.object = PayloadOf(value);
                }
                payload = value;
                break;
        }
    }
    if (IsObject(payload)) {
        fields.payloadText = payload;
    }
    ReadPayloadTexts(payload, fields);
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
    ClearPayloadTexts(fields, TextTheEventReads(fields));
    return true;
}
