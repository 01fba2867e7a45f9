#include "ESDEventScanner.h"

#include <cstddef>
#include <cstdint>

#include "EPLJSONUtils.h"

// The general parser spends most of a key event's time building values nobody reads and
// copying the payload. This reader takes the common plain form in one pass; on any byte outside
// it, it gives up and the general parser reads the message, errors and all.

namespace {

constexpr int kDepthLimit = 32;
constexpr std::size_t kDigitLimit = 18;  // cannot overflow a 64-bit integer

class PlainReader {
public:
    explicit PlainReader(std::string_view text) : mText(text) {}

    bool AtEnd() {
        SkipSpace();
        return mAt == mText.size();
    }

    char Peek() {
        SkipSpace();
        return mAt < mText.size() ? mText[mAt] : '\0';
    }

    bool Consume(char expected) {
        if (Peek() != expected) {
            return false;
        }
        ++mAt;
        return true;
    }

    /// `{` members `}`, handing each key to `onMember`, which reads the value.
    template <typename OnMember>
    bool Members(OnMember&& onMember) {
        if (!Consume('{')) {
            return false;
        }
        if (Consume('}')) {
            return true;
        }
        do {
            std::string_view key;
            if (!String(key) || !Consume(':') || !onMember(key)) {
                return false;
            }
        } while (Consume(','));
        return Consume('}');
    }

    /// Reads one value into `out`, or only checks it when `out` is null.
    bool Value(json* out, int depth) {
        switch (Peek()) {
            case '{':
                return Object(out, depth);
            case '[':
                return Array(out, depth);
            case '"':
                return StringValue(out);
            case 't':
                return Literal("true", true, out);
            case 'f':
                return Literal("false", false, out);
            case 'n':
                return Literal("null", nullptr, out);
            default:
                return Number(out);
        }
    }

    bool Object(json* out, int depth) {
        if (depth > kDepthLimit) {
            return false;
        }
        if (out != nullptr) {
            *out = json::object();
        }
        // A repeated key keeps its last value, as the parser does.
        return Members([&](std::string_view key) {
            return Value(out != nullptr ? &(*out)[std::string(key)] : nullptr, depth + 1);
        });
    }

    bool String(std::string_view& out) {
        if (!Consume('"')) {
            return false;
        }
        const std::size_t start = mAt;
        for (; mAt < mText.size(); ++mAt) {
            const auto byte = static_cast<unsigned char>(mText[mAt]);
            if (byte == '"') {
                out = mText.substr(start, mAt - start);
                ++mAt;
                return true;
            }
            // Escapes, control characters and UTF-8 are the general parser's to check.
            if (byte < 0x20 || byte > 0x7e || byte == '\\') {
                return false;
            }
        }
        return false;
    }

private:
    std::string_view mText;
    std::size_t mAt = 0;

    void SkipSpace() {
        while (mAt < mText.size() && (mText[mAt] == ' ' || mText[mAt] == '\t' ||
                                      mText[mAt] == '\n' || mText[mAt] == '\r')) {
            ++mAt;
        }
    }

    bool Array(json* out, int depth) {
        if (depth > kDepthLimit || !Consume('[')) {
            return false;
        }
        if (out != nullptr) {
            *out = json::array();
        }
        if (Consume(']')) {
            return true;
        }
        do {
            json* element = nullptr;
            if (out != nullptr) {
                out->push_back(nullptr);
                element = &out->back();
            }
            if (!Value(element, depth + 1)) {
                return false;
            }
        } while (Consume(','));
        return Consume(']');
    }

    bool StringValue(json* out) {
        std::string_view text;
        if (!String(text)) {
            return false;
        }
        if (out != nullptr) {
            *out = std::string(text);
        }
        return true;
    }

    bool Literal(std::string_view word, json value, json* out) {
        if (mText.substr(mAt, word.size()) != word) {
            return false;
        }
        mAt += word.size();
        if (out != nullptr) {
            *out = std::move(value);
        }
        return true;
    }

    // Integers only: the parser's own rules for fractions, exponents and overflow stay its own.
    bool Number(json* out) {
        const bool negative = mAt < mText.size() && mText[mAt] == '-';
        mAt += negative ? 1 : 0;
        const std::size_t start = mAt;
        std::uint64_t value = 0;
        for (; mAt < mText.size() && mText[mAt] >= '0' && mText[mAt] <= '9'; ++mAt) {
            value = value * 10 + static_cast<std::uint64_t>(mText[mAt] - '0');
        }
        const std::size_t digits = mAt - start;
        if (digits == 0 || digits > kDigitLimit || (digits > 1 && mText[start] == '0')) {
            return false;
        }
        if (mAt < mText.size() && (mText[mAt] == '.' || mText[mAt] == 'e' || mText[mAt] == 'E')) {
            return false;
        }
        if (out != nullptr) {
            // Like the parser: a minus sign makes a signed integer, even for zero.
            *out = negative ? json(-static_cast<json::number_integer_t>(value))
                            : json(static_cast<json::number_unsigned_t>(value));
        }
        return true;
    }
};

// The top-level member `key`: a text the dispatcher reads, an object it reads, or one it skips.
// Each occurrence resets the field first, so a repeated key leaves its last value.
bool ReadMember(PlainReader& reader, std::string_view key, ESDEventFields& fields) {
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
    PlainReader reader(message);
    return reader.Members([&](std::string_view key) { return ReadMember(reader, key, fields); }) &&
           reader.AtEnd();
}
