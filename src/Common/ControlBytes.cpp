/*
 * Escapes control bytes one by one, with IsControl deciding for both methods. EscapedSize must
 * match what AppendEscaped writes, so a new escape needs a change in both.
 */
#include "Common/ControlBytes.h"

namespace {

bool IsControl(char byte) {
    // Where char is signed, 0xc3 would be negative and pass for a control byte without the cast.
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7f;
}

}  // namespace

std::size_t ControlBytes::EscapedSize(std::string_view text) {
    std::size_t size = text.size();
    for (const char byte : text) {
        if (IsControl(byte)) {
            // Added to the byte already counted: a newline takes two characters, 0x1b four
            // ("\x1b").
            size += (byte == '\n' || byte == '\r' || byte == '\t') ? 1 : 3;
        }
    }
    return size;
}

void ControlBytes::AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char byte : text) {
        if (!IsControl(byte)) {
            out.push_back(byte);
        } else if (byte == '\n') {
            out.append("\\n");
        } else if (byte == '\r') {
            out.append("\\r");
        } else if (byte == '\t') {
            out.append("\\t");
        } else {
            const auto value = static_cast<unsigned char>(byte);
            out.append("\\x");
            out.push_back(kHex[value >> 4]);
            out.push_back(kHex[value & 0xf]);
        }
    }
}
