#include "Common/ESDUtilities.h"

#include <chrono>
#include <thread>

#include "CorvaneConfig.h"

namespace {

constexpr char kDelimiter = '/';

void TrimTrailingDelimiters(std::string& path) {
    while (path.size() > 1 && path.back() == kDelimiter) {
        path.pop_back();
    }
}

// The text after the last dot of a path component; "" when it has none.
std::string Extension(const std::string& component) {
    const std::size_t dot = component.rfind('.');
    return dot == std::string::npos ? "" : component.substr(dot + 1);
}

}  // namespace

std::string ESDUtilities::GetPluginPath() {
    static std::string sPluginPath;
    if (sPluginPath.empty()) {
        sPluginPath = FindPluginFolder(GetExecutablePath());
    }
    return sPluginPath;
}

std::string ESDUtilities::FindPluginFolder(const std::string& executablePath) {
    std::string candidate = GetFolderPath(executablePath);
    while (!candidate.empty() && candidate != std::string(1, kDelimiter)) {
        const std::string component = candidate.substr(candidate.rfind(kDelimiter) + 1);
        if (component == "..") {
            return "";
        }
        if (HasPluginFolderExtension(component)) {
            return candidate;
        }
        candidate = GetFolderPath(candidate);
    }
    return "";
}

bool ESDUtilities::HasPluginFolderExtension(const std::string& component) {
    return Extension(component) == corvane::kPluginFolderExtension;
}

std::string ESDUtilities::AddPathComponent(const std::string& path, const std::string& component) {
    if (path.empty()) {
        return component;
    }
    const bool pathEnds = path.back() == kDelimiter;
    const bool componentStarts = !component.empty() && component.front() == kDelimiter;
    if (pathEnds && componentStarts) {
        return path + component.substr(1);
    }
    if (pathEnds || componentStarts) {
        return path + component;
    }
    return path + kDelimiter + component;
}

std::string ESDUtilities::GetFolderPath(const std::string& path) {
    std::string trimmed = path;
    TrimTrailingDelimiters(trimmed);
    const std::size_t lastDelimiter = trimmed.rfind(kDelimiter);
    if (lastDelimiter == std::string::npos) {
        return "";
    }
    std::string folder = path.substr(0, lastDelimiter);
    TrimTrailingDelimiters(folder);
    if (folder.empty()) {
        return std::string(1, kDelimiter);
    }
    return folder;
}

void ESDUtilities::DoSleep(int milliseconds) {
    // Counted in 64-bit milliseconds: no product that could overflow, no negative duration.
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}
