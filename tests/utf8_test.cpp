#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/Utf8.h"

namespace {

struct ByteRange {
    unsigned char low;
    unsigned char high;
};

// The table of well-formed byte sequences of the Unicode standard, one row per line of it.
struct Row {
    std::size_t length;
    ByteRange bytes[4];
};

constexpr Row kWellFormed[] = {
    {1, {{0x00, 0x7f}}},                                            // U+0000..U+007F
    {2, {{0xc2, 0xdf}, {0x80, 0xbf}}},                              // U+0080..U+07FF
    {3, {{0xe0, 0xe0}, {0xa0, 0xbf}, {0x80, 0xbf}}},                // U+0800..U+0FFF
    {3, {{0xe1, 0xec}, {0x80, 0xbf}, {0x80, 0xbf}}},                // U+1000..U+CFFF
    {3, {{0xed, 0xed}, {0x80, 0x9f}, {0x80, 0xbf}}},                // U+D000..U+D7FF
    {3, {{0xee, 0xef}, {0x80, 0xbf}, {0x80, 0xbf}}},                // U+E000..U+FFFF
    {4, {{0xf0, 0xf0}, {0x90, 0xbf}, {0x80, 0xbf}, {0x80, 0xbf}}},  // U+10000..U+3FFFF
    {4, {{0xf1, 0xf3}, {0x80, 0xbf}, {0x80, 0xbf}, {0x80, 0xbf}}},  // U+40000..U+FFFFF
    {4, {{0xf4, 0xf4}, {0x80, 0x8f}, {0x80, 0xbf}, {0x80, 0xbf}}},  // U+100000..U+10FFFF
};

// What the table says of `bytes`: the row its first byte leads, and how many bytes in a row
// match that row's ranges (the length of a whole sequence, the bytes of a valid beginning).
struct Reading {
    const Row* row = nullptr;
    std::size_t matched = 0;
};

Reading Read(std::string_view bytes) {
    Reading reading;
    if (bytes.empty()) {
        return reading;
    }
    for (const Row& row : kWellFormed) {
        const auto lead = static_cast<unsigned char>(bytes[0]);
        if (lead >= row.bytes[0].low && lead <= row.bytes[0].high) {
            reading.row = &row;
        }
    }
    if (reading.row == nullptr) {
        return reading;
    }
    while (reading.matched < reading.row->length && reading.matched < bytes.size()) {
        const ByteRange range = reading.row->bytes[reading.matched];
        const auto byte = static_cast<unsigned char>(bytes[reading.matched]);
        if (byte < range.low || byte > range.high) {
            break;
        }
        ++reading.matched;
    }
    return reading;
}

Utf8::Sequence Expected(const Reading& reading) {
    const bool whole = reading.row != nullptr && reading.matched == reading.row->length;
    return {whole ? reading.matched : 0, reading.matched};
}

// Compares Utf8::At with the table over many inputs; keeps the count and the first mismatch,
// since one assertion per input would take most of the time.
class Comparison {
public:
    void Check(std::string_view bytes, const Utf8::Sequence& expected) {
        ++mInputs;
        const Utf8::Sequence actual = Utf8::At(bytes);
        if (actual.length == expected.length &&
            actual.wellFormedPrefix == expected.wellFormedPrefix) {
            return;
        }
        if (mMismatches++ == 0) {
            mFirst = "bytes";
            for (const char byte : bytes) {
                char hex[4];
                std::snprintf(hex, sizeof(hex), " %02x", static_cast<unsigned char>(byte));
                mFirst += hex;
            }
            mFirst += ": length " + std::to_string(actual.length) + " (expected " +
                      std::to_string(expected.length) + "), well-formed prefix " +
                      std::to_string(actual.wellFormedPrefix) + " (expected " +
                      std::to_string(expected.wellFormedPrefix) + ")";
        }
    }

    void Check(std::string_view bytes) { Check(bytes, Expected(Read(bytes))); }

    std::size_t Inputs() const { return mInputs; }
    std::size_t Mismatches() const { return mMismatches; }
    const std::string& First() const { return mFirst; }

private:
    std::size_t mInputs = 0;
    std::size_t mMismatches = 0;
    std::string mFirst;
};

TEST(Utf8, TheEmptyRangeStartsNoSequence) {
    const Utf8::Sequence sequence = Utf8::At("");
    EXPECT_EQ(sequence.length, 0u);
    EXPECT_EQ(sequence.wellFormedPrefix, 0u);
}

// The table's own corners, written out: a mistake in the reference would show here.
TEST(Utf8, Corners) {
    const struct {
        const char* name;
        std::string bytes;
        std::size_t length;
        std::size_t wellFormedPrefix;
    } cases[] = {
        {"NUL", std::string(1, '\0'), 1, 1},
        {"U+007F", "\x7f", 1, 1},
        {"a continuation byte alone", "\x80", 0, 0},
        {"overlong two bytes", "\xc1\xbf", 0, 0},
        {"U+0080", "\xc2\x80", 2, 2},
        {"U+07FF", "\xdf\xbf", 2, 2},
        {"overlong three bytes", "\xe0\x9f\xbf", 0, 1},
        {"U+0800", "\xe0\xa0\x80", 3, 3},
        {"U+D7FF", "\xed\x9f\xbf", 3, 3},
        {"surrogate U+D800", "\xed\xa0\x80", 0, 1},
        {"U+E000", "\xee\x80\x80", 3, 3},
        {"U+FFFF", "\xef\xbf\xbf", 3, 3},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0, 1},
        {"U+10000", "\xf0\x90\x80\x80", 4, 4},
        {"U+10FFFF", "\xf4\x8f\xbf\xbf", 4, 4},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 0, 1},
        {"lead F5", "\xf5\x80\x80\x80", 0, 0},
        {"lead FF", "\xff", 0, 0},
        {"third byte not a continuation", "\xe2\x82\x41", 0, 2},
        {"fourth byte not a continuation", "\xf0\x9f\x98\xc0", 0, 3},
        {"cut after the lead", "\xe2", 0, 1},
        {"cut after two of four", "\xf0\x9f", 0, 2},
        {"cut after three of four", "\xf0\x9f\x98", 0, 3},
        {"a sequence and what follows", "\xc3\xa9xyz", 2, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Utf8::Sequence sequence = Utf8::At(test.bytes);
        EXPECT_EQ(sequence.length, test.length);
        EXPECT_EQ(sequence.wellFormedPrefix, test.wellFormedPrefix);
    }
}

constexpr char kClassEdges[] = {'\x00', '\x7f', '\x80', '\xbf', '\xc0', '\xff'};

// Every input of one to three bytes. Of four bytes: every fourth byte after each three that
// begin a four-byte sequence; after any other three, where the table reads no fourth byte and
// so answers as for the three, the fourth bytes at the edges of the byte classes.

TEST(Utf8, AgreesWithTheTableOfWellFormedSequences) {
    Comparison comparison;
    char bytes[4] = {};
    // Views of the first bytes, made once: the loops change the bytes under them.
    const std::string_view one(bytes, 1);
    const std::string_view two(bytes, 2);
    const std::string_view three(bytes, 3);
    const std::string_view four(bytes, 4);
    for (int first = 0; first < 256; ++first) {
        bytes[0] = static_cast<char>(first);
        comparison.Check(one);
        for (int second = 0; second < 256; ++second) {
            bytes[1] = static_cast<char>(second);
            comparison.Check(two);
            for (int third = 0; third < 256; ++third) {
                bytes[2] = static_cast<char>(third);
                const Reading prefix = Read(three);
                const Utf8::Sequence expected = Expected(prefix);
                comparison.Check(three, expected);
                const bool beginsFourBytes =
                    prefix.row != nullptr && prefix.row->length == 4 && prefix.matched == 3;
                if (beginsFourBytes) {
                    for (int fourth = 0; fourth < 256; ++fourth) {
                        bytes[3] = static_cast<char>(fourth);
                        comparison.Check(four);
                    }
                    continue;
                }
                for (const char fourth : kClassEdges) {
                    bytes[3] = fourth;
                    comparison.Check(four, expected);
                }
            }
        }
    }
    EXPECT_EQ(comparison.Mismatches(), 0u) << comparison.First();
    // 256 + 256^2 + 256^3, and 16,384 beginnings of four bytes.
    EXPECT_EQ(comparison.Inputs(), 16843008u + 16384u * 256u + (16777216u - 16384u) * 6u);
}

}  // namespace
