#include "base/Utf8.h"

Utf8::Sequence Utf8::At(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        return {1, 1};
    }
    // The second byte's range rules out overlong forms (after E0 and F0), surrogates (after ED)
    // and code points above U+10FFFF (after F4).
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return {};
    }
    std::size_t taken = 1;
    for (; taken < length && taken < bytes.size(); ++taken) {
        const auto next = static_cast<unsigned char>(bytes[taken]);
        if (next < low || next > high) {
            break;
        }
        low = 0x80;
        high = 0xbf;
    }
    return {taken == length ? length : 0, taken};
}
