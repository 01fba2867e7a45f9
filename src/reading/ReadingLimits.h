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

}  // namespace corvane
