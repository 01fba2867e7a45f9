#include "text/JsonPlainText.h"

#include <algorithm>

bool JsonPlainText::Holds(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return byte >= 0x20 && byte <= 0x7e && byte != '"' && byte != '\\';
    });
}
