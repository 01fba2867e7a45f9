#pragma once

#include <cctype>
#include <string>

/// `text` with every run of white space as one space: CMake wraps its messages wherever the
/// paths in them put the line ends.
inline std::string Unwrapped(const std::string& text) {
    std::string result;
    for (const char character : text) {
        const bool space = std::isspace(static_cast<unsigned char>(character)) != 0;
        if (!space) {
            result.push_back(character);
        } else if (result.empty() || result.back() != ' ') {
            result.push_back(' ');
        }
    }
    return result;
}
