/*
 * Converts between UTF-8 and UTF-16 by calling the system's converter twice: without a buffer for
 * the length, then to fill a string of that size.
 */
#include "platform/windows/WideText.h"

#include <windows.h>

std::string WideText::ToUtf8(std::wstring_view wide) {
    // The converter rejects a length of 0.
    if (wide.empty()) {
        return {};
    }
    const int wideLength = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
    return text;
}

std::wstring WideText::FromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // With the length given, no terminator is counted and embedded NULs are kept.
    const int textLength = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), textLength, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), textLength, wide.data(), length);
    return wide;
}
