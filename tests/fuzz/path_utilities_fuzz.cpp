/*
 * Feeds arbitrary text to the path functions of ESDUtilities and tests properties of what they
 * return. The fuzzer's entry point splits each input: the first piece is the path for all three
 * checks, the second only the component joined to it. The checks share no state, and each reports
 * a property that does not hold through FuzzCheck.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/ESDUtilities.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"

// The path utilities on any two texts (the input split at its first NUL byte): joining, the
// folder part, and the upward search for the plugin folder, checked by what must hold of their
// results rather than by their rules restated.

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test must come first: for a shorter text the unsigned subtraction would wrap, and
    // compare would throw for a position past the end.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void CheckJoin(const std::string& path, const std::string& component) {
    const std::string joined = ESDUtilities::AddPathComponent(path, component);
    if (path.empty()) {
        FuzzCheck(joined == component, "joined to nothing, a component stays as it is");
        return;
    }
    FuzzCheck(StartsWith(joined, path), "the joined path starts with the path");
    const bool componentStarts = !component.empty() && component.front() == '/';
    FuzzCheck(EndsWith(joined, componentStarts ? component.substr(1) : component),
              "the joined path ends with the component");
    // The sizes are unsigned, so they are cast before subtracting. Joining "a" and "b" to "a/b" is
    // a growth of 1; joining "a/" and "/b" to "a/b" is one of -1.
    const long long growth = static_cast<long long>(joined.size()) -
                             static_cast<long long>(path.size() + component.size());
    FuzzCheck(growth >= -1 && growth <= 1, "at most one delimiter is added or removed");
    // Only here is the folder of the result known beforehand: a trailing slash of the path would
    // be cut off, and a slash inside the component would make the folder deeper.
    if (path.back() != '/' && !component.empty() && component.find('/') == std::string::npos) {
        FuzzCheck(ESDUtilities::GetFolderPath(joined) == path,
                  "the folder of a joined file name is the path it was joined to");
    }
}

void CheckFolder(const std::string& path) {
    const std::string folder = ESDUtilities::GetFolderPath(path);
    FuzzCheck(StartsWith(path, folder), "the folder is a prefix of the path");
    FuzzCheck(folder == "/" || folder.empty() || folder.back() != '/',
              "the folder has no trailing delimiter");
    FuzzCheck(folder.empty() || folder.size() < path.size() || path == "/",
              "the folder is shorter than the path");
    // "a/" must count as a path without a folder, so trailing slashes go first; stopping at one
    // character keeps the delimiter of "/" itself.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    FuzzCheck(folder.empty() == (trimmed.find('/') == std::string::npos),
              "only a path without a delimiter has no folder");
}

// The extension is checked letter for letter below, so the walk is too, on every platform.
std::string ExactPluginFolder(const std::string& executablePath) {
    return ESDUtilities::FindPluginFolder(executablePath, ESDUtilities::PathDelimiters(),
                                          ESDUtilities::NameCase::Exact);
}

void CheckPluginFolder(const std::string& executablePath) {
    const std::string found = ExactPluginFolder(executablePath);
    if (found.empty()) {
        return;
    }
    FuzzCheck(StartsWith(executablePath, found) && executablePath.size() > found.size() &&
                  executablePath[found.size()] == '/',
              "the plugin folder is an ancestor of the executable");
    FuzzCheck(EndsWith(found, ".sdPlugin"), "the plugin folder's extension is sdPlugin");
    // The search must be stable: started from a child of its own result, it may not climb to an
    // outer plugin folder.
    FuzzCheck(ExactPluginFolder(found + "/executable") == found,
              "an executable directly inside the plugin folder finds that folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> pieces = SplitAtNul(data, size);
    // This relies on SplitAtNul giving at least one piece, even for an empty input.
    const std::string& first = pieces[0];
    const std::string second = PieceOr(pieces, 1);
    CheckJoin(first, second);
    CheckFolder(first);
    CheckPluginFolder(first);
    return 0;
}
