#pragma once

#include <cstddef>

// How far the readers of host messages go, named once.
namespace corvane {

/// JSON nested deeper than this is refused: copies and printing recurse once per level.
inline constexpr int kJsonDepthLimit = 512;

/// The quick reader of host messages leaves deeper nesting and longer numbers to the parser
/// (18 digits cannot overflow a 64-bit integer).
inline constexpr int kQuickReaderDepthLimit = 32;
inline constexpr std::size_t kQuickReaderDigitLimit = 18;

/// The memory a text read from one message keeps for the next: a key's context, action and
/// device are some tens of bytes; what a large message left is let go.
inline constexpr std::size_t kKeptFieldBytes = 256;

}  // namespace corvane
