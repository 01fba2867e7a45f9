#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Texts from outside written where a control byte would do harm (a log line, a terminal): each
/// control byte is written escaped, as "\n", "\r", "\t" or "\xHH", so that the text stays on one
/// line and sends no command to a terminal. Other bytes, UTF-8 included, stay as they are.
class ControlBytes {
public:
    /// The length of `text` once escaped.
    static std::size_t EscapedSize(std::string_view text);

    /// Appends `text` to `out` with its control bytes escaped.
    static void AppendEscaped(std::string& out, std::string_view text);
};
