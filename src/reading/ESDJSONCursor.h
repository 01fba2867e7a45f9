#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/PlainBytes.h"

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
        // Most strings of a key event end within the processor's first block.
        if (PlainBytes::SkipBlocks(mText.data(), mText.size(), mAt)) {
            return;
        }
        while (mAt < mText.size() && kPlain[static_cast<unsigned char>(mText[mAt])]) {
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
};
