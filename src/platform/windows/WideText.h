#pragma once

#include <string>
#include <string_view>

/// Conversions between UTF-8 and the UTF-16 text of the Windows API.
class WideText {
public:
    /// `wide` as UTF-8; unpaired surrogates become U+FFFD.
    static std::string ToUtf8(std::wstring_view wide);

    /// `text` as UTF-16; invalid UTF-8 becomes U+FFFD.
    static std::wstring FromUtf8(std::string_view text);
};
