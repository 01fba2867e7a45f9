#pragma once

/// Has the compiler check the arguments of a printf-like function against its format: the
/// format is argument `formatAt`, the values start at `valuesAt` (counted from 1). Every
/// compiler the build supports (GCC, Clang, MinGW's GCC, zig's Clang) takes this spelling.
#define CORVANE_PRINTF_FORMAT(formatAt, valuesAt) \
    __attribute__((format(printf, formatAt, valuesAt)))
