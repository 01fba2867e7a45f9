#include <mach-o/dyld.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ESDUtilitiesPlatform.h"

std::string ESDUtilitiesPlatform::ExecutablePath() {
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return "";
    }
    // The loader's path may be relative or hold symbolic links; the walk needs the real one.
    char resolved[PATH_MAX];
    if (realpath(buffer.data(), resolved) == nullptr) {
        return "";
    }
    return resolved;
}

ESDUtilitiesPlatform::NameCase ESDUtilitiesPlatform::PlatformNameCase() {
    // A Mac volume ignores letter case unless it was made case-sensitive, which is rare.
    return NameCase::Ignored;
}
