#pragma once

#include <string_view>

/// The texts the JSON writer copies into a string as they are, so that a string of one is
/// written without building a JSON value: `"`, the text, `"`.
class JsonPlainText {
public:
    /// Whether `text` is printable ASCII without a quote or a backslash.
    static bool Holds(std::string_view text);
};
