#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The processor's own step over the bytes a JSON string holds as they are (printable ASCII but
/// the quote and the backslash): sixteen at a time where it has the vector instructions for it,
/// none elsewhere. The one place above the platforms' folders that asks which processor it is.
class PlainBytes {
public:
    /// Passes `at` over the plain bytes of `text` (`size` bytes) a block at a time while the text
    /// has a whole block more, read past a string's end: true when a block held the first other
    /// byte, which `at` then stands on; false when the bytes left are for a byte-wise look.
    static bool SkipBlocks([[maybe_unused]] const char* text, [[maybe_unused]] std::size_t size,
                           [[maybe_unused]] std::size_t& at) {
#if defined(__SSE2__)
        constexpr std::size_t kBlock = 16;
        while (size - at >= kBlock) {
            const std::size_t plain = Prefix(text + at);
            at += plain;
            if (plain < kBlock) {
                return true;
            }
        }
#endif
        return false;
    }

private:
#if defined(__SSE2__)
    /// How many of the sixteen bytes at `bytes` are plain before the first other one: sixteen
    /// when all are.
    static std::size_t Prefix(const char* bytes) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        // Compared as signed bytes: those of 0x80 and above are below 0x20 too.
        const __m128i plain =
            _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                          _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                             _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(0x1f)),
                                           _mm_cmplt_epi8(block, _mm_set1_epi8(0x7f))));
        const unsigned outside = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xffffU;
        return outside == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(outside));
    }
#endif
};
