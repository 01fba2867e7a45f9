#include "connection/FrameUtf8.h"

#include <cstring>

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080U;

/// The first byte of [at, end) that is not ASCII, or end.
const char* SkipAscii(const char* at, const char* end) {
    // Two words a step, then one: a frame's 200-odd bytes in some twenty steps.
    constexpr std::ptrdiff_t kWord = sizeof(std::uint64_t);
    while (end - at >= 2 * kWord) {
        std::uint64_t words[2] = {0, 0};
        std::memcpy(words, at, sizeof words);
        if (((words[0] | words[1]) & kHighBits) != 0) {
            break;
        }
        at += 2 * kWord;
    }
    while (end - at >= kWord) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if ((word & kHighBits) != 0) {
            break;
        }
        at += kWord;
    }
    while (at != end && static_cast<unsigned char>(*at) < 0x80) {
        ++at;
    }
    return at;
}

}  // namespace

bool FrameUtf8::Decode(Validator& validator, const char* begin, const char* end) {
    // Between characters (complete()), an ASCII byte leaves the validator's state as it found
    // it: only the code point it would keep changes, and the next character overwrites that.
    for (const char* at = begin; at != end; ++at) {
        if (validator.complete()) {
            at = SkipAscii(at, end);
            if (at == end) {
                break;
            }
        }
        if (!validator.consume(static_cast<std::uint8_t>(*at))) {
            return false;
        }
    }
    return true;
}

bool FrameUtf8::Validate(const char* begin, const char* end) {
    Validator validator;
    return Decode(validator, begin, end) && validator.complete();
}
