#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The lexical pieces of JSON that ESDJSONSkimmer and ESDPlainJSONReader share: a position in a
/// text, white space, single bytes, literal words, digits, the list form of objects and arrays
/// and the run of plain bytes in a string. Each reader adds what its own grammar holds.
// Defined here, all of it: these steps run for every byte of a key event, and the compiler
// inlines them into each reader.
class ESDJSONCursor {
public:
    /// A cursor at the start of `text`.
    explicit ESDJSONCursor(std::string_view text) : mText(text) {}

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
        return Next();
    }

    /// Takes `expected` when it is the next byte after white space.
    bool Consume(char expected) {
        if (Peek() != expected) {
            return false;
        }
        ++mAt;
        return true;
    }

protected:
    /// The text read.
    std::string_view Text() const { return mText; }

    /// The very next byte, or NUL at the end.
    char Next() const { return mAt < mText.size() ? mText[mAt] : '\0'; }

    /// Moves on by `bytes` bytes.
    void Advance(std::size_t bytes) { mAt += bytes; }

    /// Passes over JSON's white space.
    void SkipSpace() {
        while (mAt < mText.size() && (mText[mAt] == ' ' || mText[mAt] == '\t' ||
                                      mText[mAt] == '\n' || mText[mAt] == '\r')) {
            ++mAt;
        }
    }

    /// Takes `expected` when it is the very next byte, white space being no part of a token.
    bool Take(char expected) {
        if (mAt < mText.size() && mText[mAt] == expected) {
            ++mAt;
            return true;
        }
        return false;
    }

    /// Takes `word` (true, false, null) when the text goes on with it.
    bool Word(std::string_view word) {
        if (mText.substr(mAt, word.size()) != word) {
            return false;
        }
        mAt += word.size();
        return true;
    }

    /// Takes the decimal digits that follow, handing each to `onDigit`; how many there were.
    template <typename OnDigit>
    std::size_t Digits(OnDigit&& onDigit) {
        const std::size_t start = mAt;
        for (; mAt < mText.size() && mText[mAt] >= '0' && mText[mAt] <= '9'; ++mAt) {
            onDigit(mText[mAt]);
        }
        return mAt - start;
    }

    /// `open` items separated by commas `close`, each read by `item`, false on the first it
    /// refuses: the form of objects and arrays.
    template <typename Item>
    bool List(char open, char close, Item&& item) {
        if (!Consume(open)) {
            return false;
        }
        if (Consume(close)) {
            return true;
        }
        do {
            if (!item()) {
                return false;
            }
        } while (Consume(','));
        return Consume(close);
    }

    /// Passes over the bytes a string holds as they are, printable ASCII but the quote and the
    /// backslash, stopping at the first other one.
    void SkipPlain() {
        const std::size_t size = mText.size();
#if defined(__SSE2__)
        // Sixteen bytes a step while the text has sixteen more, read past the string's end: the
        // step that holds the closing quote ends the run, so most strings take a single step.
        while (size - mAt >= kBlock) {
            const std::size_t plain = PlainPrefix(mText.data() + mAt);
            mAt += plain;
            if (plain < kBlock) {
                return;
            }
        }
#endif
        while (mAt < size && kPlain[static_cast<unsigned char>(mText[mAt])]) {
            ++mAt;
        }
    }

private:
    std::string_view mText;
    std::size_t mAt = 0;

    /// The bytes SkipPlain passes over.
    static constexpr std::array<bool, 256> kPlain = [] {
        std::array<bool, 256> table{};
        for (unsigned byte = 0x20; byte <= 0x7e; ++byte) {
            table[byte] = byte != '"' && byte != '\\';
        }
        return table;
    }();

#if defined(__SSE2__)
    /// How many bytes PlainPrefix looks at.
    static constexpr std::size_t kBlock = 16;

    /// How many of the kBlock bytes at `bytes` SkipPlain passes over before the first other
    /// one: kBlock when it passes over all.
    static std::size_t PlainPrefix(const char* bytes) {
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
};
