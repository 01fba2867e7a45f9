#include "Common/ESDEventScanner.h"

#include "Common/EPLJSONUtils.h"
#include "Common/ESDPlainJSONReader.h"

// The general parser spends most of a key event's time building values nobody reads and
// copying the payload. The plain reader takes the common form in one pass; on any byte outside
// it, it gives up and the general parser reads the message, errors and all.

namespace {

// The top-level member `key`: a text the dispatcher reads, an object it reads, or one it skips.
// Each occurrence resets the field first, so a repeated key leaves its last value.
bool ReadMember(ESDPlainJSONReader& reader, std::string_view key, ESDEventFields& fields) {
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
        return reader.Peek() == '{' ? reader.Object(object, 1) : reader.Value(nullptr, 1);
    }
    return reader.Value(nullptr, 1);
}

}  // namespace

ESDEventFields ESDEventScanner::Read(std::string_view message) {
    ESDEventFields fields;
    if (Scan(message, fields)) {
        return fields;
    }
    return Parse(message);
}

ESDEventFields ESDEventScanner::Parse(std::string_view message) {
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

bool ESDEventScanner::Scan(std::string_view message, ESDEventFields& fields) {
    ESDPlainJSONReader reader(message);
    return reader.Members([&](std::string_view key) { return ReadMember(reader, key, fields); }) &&
           reader.AtEnd();
}
