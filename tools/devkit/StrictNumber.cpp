#include "devkit/StrictNumber.h"

#include <charconv>
#include <system_error>

std::optional<unsigned> StrictNumber::Parse(std::string_view text, unsigned low, unsigned high) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no '+', and no '-' for an unsigned type: only digits pass.
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}
