#include "base/LogEscaping.h"

#include <array>

#include "base/Utf8.h"

namespace {

/// The ASCII bytes shown as they are: printable, but the backslash.
constexpr std::array<bool, 256> kAsciiAsIs = [] {
    std::array<bool, 256> table{};
    for (unsigned byte = 0x20; byte < 0x7f; ++byte) {
        table[byte] = byte != '\\';
    }
    return table;
}();

/// The length of the UTF-8 sequence that starts `text` when it is a character shown as it is
/// (not a C1 control); 0 when its first byte must be escaped.
std::size_t PlainSequence(std::string_view text) {
    // U+0080..U+009F, the C1 controls, are written C2 80..C2 9F.
    if (static_cast<unsigned char>(text[0]) == 0xc2 && text.size() > 1 &&
        static_cast<unsigned char>(text[1]) < 0xa0) {
        return 0;
    }
    return Utf8::At(text).length;
}

/// The bytes at the start of `text` shown as they are: printable ASCII letters other than the
/// backslash, and UTF-8 sequences of characters that are not controls. ASCII stays in the inner
/// loop, a table lookup a byte: the common case in a log line.
std::size_t PlainPrefix(std::string_view text) {
    std::size_t plain = 0;
    while (plain < text.size()) {
        while (plain < text.size() && kAsciiAsIs[static_cast<unsigned char>(text[plain])]) {
            ++plain;
        }
        if (plain == text.size() || static_cast<unsigned char>(text[plain]) < 0x80) {
            break;
        }
        const std::size_t length = PlainSequence(text.substr(plain));
        if (length == 0) {
            break;
        }
        plain += length;
    }
    return plain;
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
        const std::size_t plain = PlainPrefix(text);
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

void LogEscaping::AppendIndented(std::string& out, std::string_view text, std::string_view indent) {
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        Append(out, text.substr(0, end));
        out += '\n';
        out.append(indent);
        text.remove_prefix(end + 1);
    }
    Append(out, text);
}
