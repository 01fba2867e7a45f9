#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/// The fuzz input as texts: the bytes between NUL bytes, at least one (possibly empty) text.
inline std::vector<std::string> SplitAtNul(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces(1);
    for (std::size_t index = 0; index < size; ++index) {
        if (data[index] == 0) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(static_cast<char>(data[index]));
        }
    }
    return pieces;
}

/// Piece `index`, or "" when the input has fewer.
inline std::string PieceOr(const std::vector<std::string>& pieces, std::size_t index) {
    return index < pieces.size() ? pieces[index] : "";
}

/// An int made of the first bytes of `text` (all of int's range is reachable).
inline int IntOf(const std::string& text) {
    unsigned int bits = 0;
    std::memcpy(&bits, text.data(), text.size() < sizeof(bits) ? text.size() : sizeof(bits));
    int value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
