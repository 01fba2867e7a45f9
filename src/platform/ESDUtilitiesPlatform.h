#pragma once

#include <string>
#include <string_view>

/// What the plugin-folder lookup of ESDUtilities needs from its platform.
class ESDUtilitiesPlatform {
public:
    /// How a folder name is matched: letter for letter, or ignoring the letter case of ASCII
    /// letters as the usual file systems of Windows and macOS do.
    enum class NameCase { Exact, Ignored };

    /// The platform's path delimiters, its preferred one first: "/", or "\\/" on Windows.
    static std::string_view PathDelimiters();

    /// The platform's usual rule: Ignored on Windows and macOS, Exact elsewhere.
    static NameCase PlatformNameCase();

    /// The absolute path of the running executable, "" when the platform cannot tell.
    static std::string ExecutablePath();
};
