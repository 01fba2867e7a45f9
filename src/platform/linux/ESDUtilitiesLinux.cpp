#include <unistd.h>

#include <climits>

#include "platform/ESDUtilitiesPlatform.h"

std::string ESDUtilitiesPlatform::ExecutablePath() {
    // The kernel's link names the executable's real, absolute path. readlink does not say
    // whether it cut the text, so a full buffer counts as a failure.
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (length < 0 || static_cast<std::size_t>(length) == sizeof(buffer)) {
        return "";
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

ESDUtilitiesPlatform::NameCase ESDUtilitiesPlatform::PlatformNameCase() {
    // Linux file systems tell letter cases apart.
    return NameCase::Exact;
}
