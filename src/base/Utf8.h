#pragma once

#include <cstddef>
#include <string_view>

/// The well-formed UTF-8 byte sequences: no overlong form, no surrogate, nothing above U+10FFFF.
class Utf8 {
public:
    /// What starts a byte range.
    struct Sequence {
        /// The length (1 to 4) of the well-formed sequence that starts the range; 0 when none
        /// does, the range ending inside one included.
        std::size_t length = 0;
        /// The bytes a reader takes before it sees that no sequence starts there: those before
        /// the first that cannot continue one (0 when the first cannot begin one). `length`
        /// when there is a sequence.
        std::size_t wellFormedPrefix = 0;
    };

    /// The sequence at the start of `bytes`, reading no further than it.
    static Sequence At(std::string_view bytes);
};
