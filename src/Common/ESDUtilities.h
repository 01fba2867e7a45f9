#pragma once

#include <string>
#include <string_view>

#include "platform/ESDUtilitiesPlatform.h"

/// File-system chores of a plugin: its own folder, path joining, folder parts, sleeping.
/// The path functions take the delimiters they accept, the platform's by default; the first
/// one is the one they write.
class ESDUtilities {
public:
    /// The platform's path delimiters, its preferred one first: "/", or "\\/" on Windows.
    static std::string_view PathDelimiters();

    /// How a folder name is matched: letter for letter, or ignoring the letter case of ASCII
    /// letters as the usual file systems of Windows and macOS do.
    using NameCase = ESDUtilitiesPlatform::NameCase;

    /// The platform's usual rule: Ignored on Windows and macOS, Exact elsewhere.
    static NameCase PlatformNameCase();

    /// The plugin folder of the running executable, or "" when it sits in none. A found folder
    /// is kept for the life of the process; a failed search is tried again on the next call.
    static std::string GetPluginPath();

    /// The plugin folder of `executablePath`: its nearest ancestor whose extension is "sdPlugin"
    /// under `nameCase`. "" when the walk reaches the root, a ".." component or a path without
    /// folder.
    static std::string FindPluginFolder(const std::string& executablePath,
                                        std::string_view delimiters = PathDelimiters(),
                                        NameCase nameCase = PlatformNameCase());

    /// Whether a folder name's extension, the text after its last dot, is "sdPlugin" under
    /// `nameCase`.
    static bool HasPluginFolderExtension(const std::string& component,
                                         NameCase nameCase = PlatformNameCase());

    /// The absolute path of the running executable, "" when the platform cannot tell.
    static std::string GetExecutablePath();

    /// `path` and `component` joined with one delimiter at the joint when each brings at most
    /// one.
    static std::string AddPathComponent(const std::string& path, const std::string& component,
                                        std::string_view delimiters = PathDelimiters());

    /// The folder part of `path` without trailing delimiters: the root's delimiter for a
    /// top-level entry, "" when `path` has no delimiter.
    static std::string GetFolderPath(const std::string& path,
                                     std::string_view delimiters = PathDelimiters());

    /// Suspends the calling thread for `milliseconds`; zero or less returns at once.
    static void DoSleep(int milliseconds);
};
