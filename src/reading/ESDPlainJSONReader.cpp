#include "reading/ESDPlainJSONReader.h"

#include <array>
#include <cstdint>
#include <utility>

#include "reading/ReadingLimits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/// The bytes a plain string holds as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kInPlainString = [] {
    std::array<bool, 256> table{};
    for (unsigned byte = 0x20; byte <= 0x7e; ++byte) {
        table[byte] = byte != '"' && byte != '\\';
    }
    return table;
}();

}  // namespace

#if defined(__SSE2__)
std::size_t ESDPlainJSONReader::PlainPrefix(const char* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // Compared as signed bytes: those of 0x80 and above are below 0x20 too.
    const __m128i plain =
        _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                      _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                         _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(0x1f)),
                                       _mm_cmplt_epi8(block, _mm_set1_epi8(0x7f))));
    const unsigned outside = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xffffU;
    return outside == 0 ? kBlock : static_cast<std::size_t>(__builtin_ctz(outside));
}
#endif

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
        return Value(out != nullptr ? &(*out)[std::string(key)] : nullptr, depth + 1);
    });
}

bool ESDPlainJSONReader::String(std::string_view& out) {
    if (!Consume('"')) {
        return false;
    }
    const std::size_t start = mAt;
    const std::size_t size = mText.size();
#if defined(__SSE2__)
    // Sixteen bytes a step while the message has sixteen more, read past the string's end: the
    // step that holds the closing quote ends the string, so most take a single step.
    while (size - mAt >= kBlock) {
        const std::size_t plain = PlainPrefix(mText.data() + mAt);
        mAt += plain;
        if (plain < kBlock) {
            return StringEnd(start, out);
        }
    }
#endif
    while (mAt < size && kInPlainString[Byte(mAt)]) {
        ++mAt;
    }
    return StringEnd(start, out);
}

bool ESDPlainJSONReader::StringEnd(std::size_t start, std::string_view& out) {
    // Escapes, control characters and UTF-8 are the general parser's to check.
    if (mAt == mText.size() || mText[mAt] != '"') {
        return false;
    }
    out = std::string_view(mText.data() + start, mAt - start);
    ++mAt;
    return true;
}

bool ESDPlainJSONReader::Array(json* out, int depth) {
    if (depth > corvane::kQuickReaderDepthLimit || !Consume('[')) {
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
bool ESDPlainJSONReader::Number(json* out) {
    const bool negative = mAt < mText.size() && mText[mAt] == '-';
    mAt += negative ? 1 : 0;
    const std::size_t start = mAt;
    std::uint64_t value = 0;
    for (; mAt < mText.size() && mText[mAt] >= '0' && mText[mAt] <= '9'; ++mAt) {
        value = value * 10 + static_cast<std::uint64_t>(mText[mAt] - '0');
    }
    const std::size_t digits = mAt - start;
    if (digits == 0 || digits > corvane::kQuickReaderDigitLimit ||
        (digits > 1 && mText[start] == '0')) {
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
