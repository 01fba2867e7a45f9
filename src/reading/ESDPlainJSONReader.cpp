/*
 * Reads plain JSON by recursive descent, building values in place: each container hands its reader
 * a pointer to the slot to fill, or null to check only. A false return passes straight up through
 * the callers and means that the text is not in the quick form, not that it is malformed. Whatever
 * was built by then stays in the output, so a caller must discard it.
 */
#include "reading/ESDPlainJSONReader.h"

#include <cstdint>
#include <utility>

#include "reading/ReadingLimits.h"

bool ESDPlainJSONReader::Value(json* out, int depth) {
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

bool ESDPlainJSONReader::Object(json* out, int depth) {
    if (depth > corvane::kQuickReaderDepthLimit) {
        return false;
    }
    if (out != nullptr) {
        *out = json::object();
    }
    // A repeated key keeps its last value, as the parser does.
    return Members([&](std::string_view key) {
        // Indexing adds a null entry for a new key, and Value then fills that entry in place.
        return Value(out != nullptr ? &(*out)[std::string(key)] : nullptr, depth + 1);
    });
}

bool ESDPlainJSONReader::String(std::string_view& out) {
    if (!Consume('"')) {
        return false;
    }
    const std::size_t start = Offset();
    SkipPlain();
    // Escapes, control characters and UTF-8 are the general parser's to check.
    if (!Take('"')) {
        return false;
    }
    // No copy is made, so the view lasts only as long as the text. For `"ab"` start is 1 and the
    // offset 4, giving length 2.
    out = std::string_view(Text().data() + start, Offset() - 1 - start);
    return true;
}

bool ESDPlainJSONReader::Array(json* out, int depth) {
    if (depth > corvane::kQuickReaderDepthLimit) {
        return false;
    }
    if (out != nullptr) {
        *out = json::array();
    }
    return List('[', ']', [&] {
        json* element = nullptr;
        if (out != nullptr) {
            // The pointer serves this one element only, since the next push_back may move the
            // array's storage.
            out->push_back(nullptr);
            element = &out->back();
        }
        return Value(element, depth + 1);
    });
}

bool ESDPlainJSONReader::StringValue(json* out) {
    std::string_view text;
    if (!String(text)) {
        return false;
    }
    if (out != nullptr) {
        *out = std::string(text);
    }
    return true;
}

bool ESDPlainJSONReader::Literal(std::string_view word, json value, json* out) {
    if (!Word(word)) {
        return false;
    }
    if (out != nullptr) {
        *out = std::move(value);
    }
    return true;
}

// Integers only: the parser's own rules for fractions, exponents and overflow stay its own.
bool ESDPlainJSONReader::Number(json* out) {
    const bool negative = Take('-');
    const std::size_t start = Offset();
    std::uint64_t value = 0;
    // A long run may wrap the unsigned sum, but the digit count below then refuses it. The signed
    // cast relies on that limit too: 18 digits always fit, while 9999999999999999999 would not.
    const std::size_t digits = Digits(
        [&value](char digit) { value = value * 10 + static_cast<std::uint64_t>(digit - '0'); });
    if (digits == 0 || digits > corvane::kQuickReaderDigitLimit ||
        (digits > 1 && Text()[start] == '0')) {
        return false;
    }
    // Without this check `1.5` would pass as 1, leaving `.5` unread.
    const char next = Next();
    if (next == '.' || next == 'e' || next == 'E') {
        return false;
    }
    if (out != nullptr) {
        // Like the parser: a minus sign makes a signed integer, even for zero.
        *out = negative ? json(-static_cast<json::number_integer_t>(value))
                        : json(static_cast<json::number_unsigned_t>(value));
    }
    return true;
}
