#pragma once

#include <cstddef>
#include <string_view>

#include "Common/EPLJSONUtils.h"

/// A one-pass reader of plain JSON: strings of printable ASCII without escapes, integers of up
/// to corvane::kQuickReaderDigitLimit digits, nesting up to corvane::kQuickReaderDepthLimit. Every
/// call returns false on the first byte outside that form, and never accepts text the JSON
/// parser would reject.
class ESDPlainJSONReader {
public:
    explicit ESDPlainJSONReader(std::string_view text) : mText(text) {}

    /// Whether only white space is left.
    bool AtEnd() {
        SkipSpace();
        return mAt == mText.size();
    }

    /// How far reading has come: the offset of the next byte.
    std::size_t Offset() const { return mAt; }

    /// The next byte after white space, or NUL at the end.
    char Peek() {
        SkipSpace();
        return mAt < mText.size() ? mText[mAt] : '\0';
    }

    /// Takes `expected` when it is the next byte after white space.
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

    /// Reads one value at nesting `depth` into `out`, or only checks it when `out` is null.
    bool Value(json* out, int depth);

    /// Reads an object at nesting `depth` into `out`, or only checks it when `out` is null.
    bool Object(json* out, int depth);

    /// Reads a string; `out` views the text between the quotes.
    bool String(std::string_view& out);

#if defined(__SSE2__)
    /// The bytes a plain string holds as they are at the start of the kBlock bytes at `bytes`:
    /// how many there are before the first other one, kBlock when all are.
    static std::size_t PlainPrefix(const char* bytes);

    /// How many bytes PlainPrefix looks at.
    static constexpr std::size_t kBlock = 16;
#endif

private:
    std::string_view mText;
    std::size_t mAt = 0;

    // Defined here with the other small steps: they run for every byte of a key event.
    void SkipSpace() {
        while (mAt < mText.size() && (mText[mAt] == ' ' || mText[mAt] == '\t' ||
                                      mText[mAt] == '\n' || mText[mAt] == '\r')) {
            ++mAt;
        }
    }

    /// The byte at `at`, as an index.
    unsigned char Byte(std::size_t at) const {
        return static_cast<unsigned char>(mText[at]);
    }
    /// Ends the string that began at `start` when the next byte is its closing quote.
    bool StringEnd(std::size_t start, std::string_view& out);
    bool Array(json* out, int depth);
    bool StringValue(json* out);
    bool Literal(std::string_view word, json value, json* out);
    bool Number(json* out);
};
