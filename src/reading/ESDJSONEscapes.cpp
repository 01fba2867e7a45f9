#include "reading/ESDJSONEscapes.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kUnitLength = 6;  // \uXXXX

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    return (digit | 0x20) - 'a' + 10;  // the skimmer let only hex digits pass
}

// The code unit escaped at `at`, or -1 when no `\u` escape starts there.
long UnitAt(std::string_view text, std::size_t at) {
    if (at + kUnitLength > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    long unit = 0;
    for (std::size_t digit = 2; digit < kUnitLength; ++digit) {
        unit = unit * 16 + HexValue(text[at + digit]);
    }
    return unit;
}

// The bytes of the `\u` escape at `at` that make one character, its code point in `codePoint`:
// two escapes for a surrogate pair, one otherwise, none for a lone surrogate (or no escape).
std::size_t CharacterAt(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const long unit = UnitAt(text, at);
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
        return 0;
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
        codePoint = static_cast<std::uint32_t>(unit);
        return kUnitLength;
    }
    const long low = UnitAt(text, at + kUnitLength);
    if (low < 0xDC00 || low > 0xDFFF) {
        return 0;
    }
    codePoint = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                (static_cast<std::uint32_t>(low) - 0xDC00);
    return 2 * kUnitLength;
}

void AppendUtf8(std::uint32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
        return;
    }
    const int continuations = codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
    constexpr unsigned char kLeads[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(kLeads[continuations] | (codePoint >> (6 * continuations)));
    for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6) {
        out += static_cast<char>(0x80 | ((codePoint >> shift) & 0x3F));
    }
}

// The character of the one-letter escape `kind` (\" \\ \/ \b \f \n \r \t).
char Unescaped(char kind) {
    switch (kind) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return kind;
    }
}

}  // namespace

bool ESDJSONEscapes::Decode(std::string_view escaped, std::string& out) {
    out.clear();
    std::size_t at = 0;
    for (std::size_t slash = escaped.find('\\'); slash != std::string_view::npos;
         slash = escaped.find('\\', at)) {
        if (slash + 1 == escaped.size()) {
            return false;  // not the text of a string
        }
        out.append(escaped.substr(at, slash - at));
        at = slash + 2;
        if (escaped[slash + 1] != 'u') {
            out += Unescaped(escaped[slash + 1]);
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = CharacterAt(escaped, slash, codePoint);
        if (length == 0) {
            return false;
        }
        AppendUtf8(codePoint, out);
        at = slash + length;
    }
    out.append(escaped.substr(at));
    return true;
}

std::string_view ESDJSONEscapes::WithoutLoneSurrogates(std::string_view text,
                                                       std::string& storage) {
    // Outside strings checked JSON has no backslash, and each one in a string begins an escape.
    bool mended = false;
    std::size_t copied = 0;
    std::size_t at = text.find('\\');
    while (at != std::string_view::npos) {
        std::uint32_t codePoint = 0;
        std::size_t length = UnitAt(text, at) < 0 ? 2 : CharacterAt(text, at, codePoint);
        if (length == 0) {
            if (!mended) {
                storage.clear();
                storage.reserve(text.size());
                mended = true;
            }
            storage.append(text.substr(copied, at - copied)).append("\\ufffd");
            length = kUnitLength;
            copied = at + length;
        }
        at = text.find('\\', at + length);
    }
    if (!mended) {
        return text;
    }
    storage.append(text.substr(copied));
    return storage;
}
