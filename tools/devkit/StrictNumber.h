#pragma once

#include <optional>
#include <string_view>

/// Numbers typed by people: decimal digits only, within a range.
class StrictNumber {
public:
    /// The value of `text` when it is decimal digits and nothing else (no sign, no spaces, no
    /// trailing text) and lies from `low` to `high`; nothing otherwise.
    static std::optional<unsigned> Parse(std::string_view text, unsigned low, unsigned high);
};
