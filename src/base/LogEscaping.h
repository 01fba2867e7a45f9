#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// How a text from outside is written into one log line: printable ASCII and valid UTF-8 as
/// they are; line breaks as "\n", "\r", "\t"; the backslash as "\\"; every other control byte,
/// each byte of a C1 control character (U+0080..U+009F) and each byte that is not part of valid
/// UTF-8 as "\xHH". The result holds no control character and is valid UTF-8, so it can neither
/// end the line nor drive a terminal, and no escape in it can be forged.
class LogEscaping {
public:
    /// The length of `text` once escaped.
    static std::size_t Size(std::string_view text);

    /// Appends `text`, escaped, to `out`.
    static void Append(std::string& out, std::string_view text);

    /// Appends `text` to `out` as lines: each line feed in it ends a line and starts the next with
    /// `indent`, everything else escaped as by Append. For a text shown under a heading of its
    /// own, where none of its lines may pass for another heading.
    static void AppendIndented(std::string& out, std::string_view text, std::string_view indent);
};
