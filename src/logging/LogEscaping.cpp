#include "logging/LogEscaping.h"

#include "text/Utf8.h"

namespace {

/// The bytes at the start of `text` (not empty) that are one character shown as it is: a
/// printable ASCII letter other than the backslash or a UTF-8 sequence of a character that is
/// not a control. 0 when the first byte must be escaped.
std::size_t PlainLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return (lead < 0x20 || lead == 0x7f || lead == '\\') ? 0 : 1;
    }
    // U+0080..U+009F, the C1 controls, are written C2 80..C2 9F.
    if (lead == 0xc2 && text.size() > 1 && static_cast<unsigned char>(text[1]) < 0xa0) {
        return 0;
    }
    return Utf8::At(text).length;
}

/// The escape of one byte: "\n", "\r", "\t", "\\" or "\xHH".
std::string_view ByteEscape(char byte, char (&buffer)[4]) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (byte) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\\':
            return "\\\\";
        default:
            break;
    }
    const auto value = static_cast<unsigned char>(byte);
    buffer[0] = '\\';
    buffer[1] = 'x';
    buffer[2] = kHex[value >> 4];
    buffer[3] = kHex[value & 0xf];
    return std::string_view(buffer, sizeof(buffer));
}

/// Walks `text` in pieces shown as they are and single bytes escaped, handing each to `take`.
template <typename Take>
void Walk(std::string_view text, Take&& take) {
    char buffer[4];
    while (!text.empty()) {
        std::size_t plain = 0;
        for (std::size_t length = 0;
             plain < text.size() && (length = PlainLength(text.substr(plain))) != 0;) {
            plain += length;
        }
        if (plain > 0) {
            take(text.substr(0, plain));
            text.remove_prefix(plain);
        } else {
            take(ByteEscape(text[0], buffer));
            text.remove_prefix(1);
        }
    }
}

}  // namespace

std::size_t LogEscaping::Size(std::string_view text) {
    std::size_t size = 0;
    Walk(text, [&size](std::string_view piece) { size += piece.size(); });
    return size;
}

void LogEscaping::Append(std::string& out, std::string_view text) {
    Walk(text, [&out](std::string_view piece) { out.append(piece); });
}
