#pragma once

#include <cstdio>
#include <cstdlib>

/// Stops the run when a property of a fuzz target does not hold: libFuzzer then keeps the
/// input as a crash, and the replay test fails on it.
inline void FuzzCheck(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "fuzz property does not hold: %s\n", property);
        std::abort();
    }
}
