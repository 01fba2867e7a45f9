#include "base/JsonPlainText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether a byte of `word` is below `limit` (at most 0x80), for bytes below 0x80.
constexpr std::uint64_t AnyBelow(std::uint64_t word, std::uint64_t limit) {
    return (word - kOnes * limit) & ~word & kHighs;
}

// Whether a byte of `word` is `byte`.
constexpr std::uint64_t AnyEqual(std::uint64_t word, std::uint64_t byte) {
    return AnyBelow(word ^ (kOnes * byte), 1);
}

bool Plain(char character) {
    const auto byte = static_cast<unsigned char>(character);
    return byte >= 0x20 && byte <= 0x7e && byte != '"' && byte != '\\';
}

}  // namespace

bool JsonPlainText::Holds(std::string_view text) {
    // A key's context (32 bytes, usually) is checked for every alert: eight bytes a step.
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (((word & kHighs) | AnyBelow(word, 0x20) | AnyEqual(word, 0x7f) | AnyEqual(word, '"') |
             AnyEqual(word, '\\')) != 0) {
            return false;
        }
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), Plain);
}
