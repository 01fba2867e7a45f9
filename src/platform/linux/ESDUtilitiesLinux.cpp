#include <unistd.h>

#include <climits>

#include "Common/ESDUtilities.h"

std::string ESDUtilities::GetExecutablePath() {
    // The kernel's link names the executable's real, absolute path. readlink does not say
    // whether it cut the text, so a full buffer counts as a failure.
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (length < 0 || static_cast<std::size_t>(length) == sizeof(buffer)) {
        return "";
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

ESDUtilities::NameCase ESDUtilities::PlatformNameCase() {
    // Linux file systems tell letter cases apart.
    return NameCase::Exact;
}
