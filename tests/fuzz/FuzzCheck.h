#pragma once

/// Reports that `property` does not hold for the input at hand. Under libFuzzer the run stops,
/// so that the input is kept as a crash; the replay tests report a GoogleTest failure that names
/// the kept input instead.
void FuzzPropertyBroken(const char* property);

/// Checks one property of a fuzz target.
inline void FuzzCheck(bool holds, const char* property) {
    if (!holds) {
        FuzzPropertyBroken(property);
    }
}
