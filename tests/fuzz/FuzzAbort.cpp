/*
 * Ends the process on a broken property, after naming it on stderr.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzCheck.h"

void FuzzPropertyBroken(const char* property) {
    std::fprintf(stderr, "fuzz property does not hold: %s\n", property);
    std::abort();
}
