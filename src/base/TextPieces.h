#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

/// Writes a text made of pieces: its size taken at once and its pieces copied in, where an
/// append per piece checks the room each time.
class TextPieces {
public:
    /// Appends `pieces` (each a std::string_view), in order, to `text`.
    template <typename... Pieces>
    static void Append(std::string& text, const Pieces&... pieces) {
        const std::size_t start = text.size();
        text.resize(start + (pieces.size() + ...));
        char* at = text.data() + start;
        ((at = std::copy(pieces.begin(), pieces.end(), at)), ...);
    }
};
