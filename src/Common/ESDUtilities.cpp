#include "Common/ESDUtilities.h"

#include <chrono>
#include <thread>

#include "Common/CommonConfig.h"

namespace {

bool IsDelimiter(char character, std::string_view delimiters) {
    return delimiters.find(character) != std::string_view::npos;
}

// Stops at one character so that a root survives: "/a//" becomes "/a", but "///" becomes "/", not
// "".
void TrimTrailingDelimiters(std::string& path, std::string_view delimiters) {
    while (path.size() > 1 && IsDelimiter(path.back(), delimiters)) {
        path.pop_back();
    }
}

// The text after the last dot of a path component; "" when it has none.
std::string Extension(const std::string& component) {
    const std::size_t dot = component.rfind('.');
    return dot == std::string::npos ? "" : component.substr(dot + 1);
}

// Leaves bytes outside A to Z alone, so the result depends on no locale and UTF-8 sequences stay
// intact.
char AsciiLower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

bool SameName(std::string_view name, std::string_view other, ESDUtilities::NameCase nameCase) {
    if (nameCase == ESDUtilities::NameCase::Exact) {
        return name == other;
    }
    if (name.size() != other.size()) {
        return false;
    }
    for (std::size_t index = 0; index < name.size(); ++index) {
        if (AsciiLower(name[index]) != AsciiLower(other[index])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view ESDUtilities::PathDelimiters() {
    return ESDUtilitiesPlatform::PathDelimiters();
}

ESDUtilities::NameCase ESDUtilities::PlatformNameCase() {
    return ESDUtilitiesPlatform::PlatformNameCase();
}

std::string ESDUtilities::GetExecutablePath() {
    return ESDUtilitiesPlatform::ExecutablePath();
}

std::string ESDUtilities::GetPluginPath() {
    static std::string sPluginPath;
    if (sPluginPath.empty()) {
        sPluginPath = FindPluginFolder(GetExecutablePath());
    }
    return sPluginPath;
}

std::string ESDUtilities::FindPluginFolder(const std::string& executablePath,
                                           std::string_view delimiters, NameCase nameCase) {
    std::string candidate = GetFolderPath(executablePath, delimiters);
    // GetFolderPath returns a root unchanged, so without the single-delimiter test the walk would
    // never end there.
    while (!candidate.empty() &&
           !(candidate.size() == 1 && IsDelimiter(candidate[0], delimiters))) {
        const std::size_t lastDelimiter = candidate.find_last_of(delimiters);
        const std::string component =
            lastDelimiter == std::string::npos ? candidate : candidate.substr(lastDelimiter + 1);
        // Cutting ".." off as text would step into the folder it leaves: "x.sdPlugin/.." would
        // wrongly yield "x.sdPlugin".
        if (component == "..") {
            return "";
        }
        if (HasPluginFolderExtension(component, nameCase)) {
            return candidate;
        }
        candidate = GetFolderPath(candidate, delimiters);
    }
    return "";
}

bool ESDUtilities::HasPluginFolderExtension(const std::string& component, NameCase nameCase) {
    return SameName(Extension(component), corvane::kPluginFolderExtension, nameCase);
}

std::string ESDUtilities::AddPathComponent(const std::string& path, const std::string& component,
                                           std::string_view delimiters) {
    if (path.empty()) {
        return component;
    }
    const bool pathEnds = IsDelimiter(path.back(), delimiters);
    const bool componentStarts = !component.empty() && IsDelimiter(component.front(), delimiters);
    if (pathEnds && componentStarts) {
        return path + component.substr(1);
    }
    if (pathEnds || componentStarts) {
        return path + component;
    }
    // An empty component also ends here: "a" and "" give "a/".
    return path + delimiters.front() + component;
}

std::string ESDUtilities::GetFolderPath(const std::string& path, std::string_view delimiters) {
    std::string trimmed = path;
    TrimTrailingDelimiters(trimmed, delimiters);
    // Trimming only shortens the end, so this index holds in `path` too. For "/usr/bin/" it is 4,
    // giving "/usr"; for "/usr" it is 0, leaving an empty folder that becomes "/" below.
    const std::size_t lastDelimiter = trimmed.find_last_of(delimiters);
    if (lastDelimiter == std::string::npos) {
        return "";
    }
    std::string folder = path.substr(0, lastDelimiter);
    TrimTrailingDelimiters(folder, delimiters);
    if (folder.empty()) {
        return std::string(1, path[lastDelimiter]);
    }
    return folder;
}

void ESDUtilities::DoSleep(int milliseconds) {
    // Counted in 64-bit milliseconds: no product that could overflow, no negative duration.
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}
