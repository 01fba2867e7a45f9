#include "connection/FrameUtf8.h"

#include <cstring>

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080U;

/// The first byte of [at, end) that is not ASCII, or end.
const char* SkipAscii(const char* at, const char* end) {
    while (end - at >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t))) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if ((word & kHighBits) != 0) {
            break;
        }
        at += sizeof word;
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
