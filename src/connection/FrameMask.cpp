#include "connection/FrameMask.h"

#include <cstdint>
#include <cstring>

void FrameMask::Apply(char* data, std::size_t size, Key key) {
    // The key in memory order twice over: every step starts at a multiple of four bytes, so
    // its first byte meets the key's first.
    std::uint64_t word = 0;
    std::memcpy(&word, key.c, sizeof key.c);
    std::memcpy(reinterpret_cast<char*>(&word) + sizeof key.c, key.c, sizeof key.c);
    constexpr std::size_t kStep = 2 * sizeof word;
    std::size_t at = 0;
    for (; size - at >= kStep; at += kStep) {
        std::uint64_t words[2] = {0, 0};
        std::memcpy(words, data + at, kStep);
        words[0] ^= word;
        words[1] ^= word;
        std::memcpy(data + at, words, kStep);
    }
    if (size - at >= sizeof word) {
        std::uint64_t rest = 0;
        std::memcpy(&rest, data + at, sizeof rest);
        rest ^= word;
        std::memcpy(data + at, &rest, sizeof rest);
        at += sizeof word;
    }
    for (; at != size; ++at) {
        data[at] = static_cast<char>(data[at] ^ key.c[at % sizeof key.c]);
    }
}
