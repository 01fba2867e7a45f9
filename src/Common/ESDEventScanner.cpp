#include "Common/ESDEventScanner.h"

#include "Common/EPLJSONUtils.h"
#include "Common/ESDJSONSkimmer.h"
#include "Common/ESDPlainJSONReader.h"

// The JSON parser spends most of a key event's time building values nobody reads and copying
// the payload. The plain reader takes the common form in one pass; on any byte outside it, it
// gives up and the general way reads the message: the skimmer checks all of it, the parser
// reads only the members the dispatcher reads, and text the skimmer refuses goes to the parser
// whole, for its own error.

namespace {

// The top-level member `key`: a text the dispatcher reads, an object it reads, or one it skips.
// Each occurrence resets the field first, so a repeated key leaves its last value.
bool ReadMember(ESDPlainJSONReader& reader, std::string_view key, ESDEventFields& fields,
                bool readObjects) {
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
        return reader.Peek() == '{' ? reader.Object(readObjects ? object : nullptr, 1)
                                    : reader.Value(nullptr, 1);
    }
    return reader.Value(nullptr, 1);
}

// The text of each member the dispatcher reads, as written; a repeated key keeps its last.
struct MemberTexts {
    std::string_view event, context, action, device, payload, deviceInfo;

    void Keep(std::string_view key, std::string_view value) {
        std::string decoded;
        if (key.find('\\') != std::string_view::npos) {
            // Names with escapes are rare: decode them as the parser would. One it cannot
            // decode (a lone surrogate) names none of ours.
            try {
                decoded =
                    json::parse(std::string("\"").append(key).append("\"")).get<std::string>();
            } catch (const json::exception&) {
                return;
            }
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

// A member the dispatcher reads as an object: null unless it is one.
json ObjectOf(std::string_view value) {
    if (value.empty() || value.front() != '{') {
        return nullptr;
    }
    return EPLJSONUtils::Parse(value);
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
    if (!ESDJSONSkimmer::Members(message, [&texts](std::string_view key, std::string_view value) {
            texts.Keep(key, value);
        })) {
        return ParseWhole(message);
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
    return fields;
}

ESDEventFields ESDEventScanner::ParseWhole(std::string_view message) {
    const json source = EPLJSONUtils::Parse(message);
    ESDEventFields fields;
    fields.event = EPLJSONUtils::GetStringByName(source, "event");
    fields.context = EPLJSONUtils::GetStringByName(source, "context");
    fields.action = EPLJSONUtils::GetStringByName(source, "action");
    fields.device = EPLJSONUtils::GetStringByName(source, "device");
    EPLJSONUtils::GetObjectByName(source, "payload", fields.payload);
    EPLJSONUtils::GetObjectByName(source, "deviceInfo", fields.deviceInfo);
    return fields;
}

bool ESDEventScanner::Scan(std::string_view message, ESDEventFields& fields, bool readObjects) {
    ESDPlainJSONReader reader(message);
    return reader.Members([&](std::string_view key) {
        return ReadMember(reader, key, fields, readObjects);
    }) && reader.AtEnd();
}
