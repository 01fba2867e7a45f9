#pragma once

#include <string>
#include <string_view>

/// The escapes of JSON strings in text ESDJSONSkimmer has checked, read without the JSON
/// library: a name it cannot decode costs no exception, and a value holding a lone surrogate
/// can still be built.
class ESDJSONEscapes {
public:
    /// Decodes `escaped`, the text between a string's quotes, into `out` as the library would;
    /// false (`out` unspecified) for an escaped lone surrogate, which the library refuses.
    static bool Decode(std::string_view escaped, std::string& out);

    /// `text` with each escaped lone surrogate written `\ufffd` (the replacement character, as a
    /// browser's text decoder reads one): `text` itself when it holds none, otherwise a view of
    /// `storage`, which then holds the mended copy.
    static std::string_view WithoutLoneSurrogates(std::string_view text, std::string& storage);
};
