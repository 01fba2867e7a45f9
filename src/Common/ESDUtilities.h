#pragma once

#include <string>

/// File-system chores of a plugin: its own folder, path joining, folder parts, sleeping.
class ESDUtilities {
public:
    /// The plugin folder of the running executable, or "" when it sits in none. A found folder
    /// is kept for the life of the process; a failed search is tried again on the next call.
    static std::string GetPluginPath();

    /// The plugin folder of `executablePath`: its nearest ancestor whose extension is exactly
    /// "sdPlugin". "" when the walk reaches the root, a ".." component or a path without folder.
    static std::string FindPluginFolder(const std::string& executablePath);

    /// Whether a folder name's extension, the text after its last dot, is exactly "sdPlugin".
    static bool HasPluginFolderExtension(const std::string& component);

    /// The absolute path of the running executable, "" when the platform cannot tell.
    static std::string GetExecutablePath();

    /// `path` and `component` joined with one delimiter at the joint when each brings at most
    /// one.
    static std::string AddPathComponent(const std::string& path, const std::string& component);

    /// The folder part of `path` without trailing delimiters: "/" for a top-level entry, "" when
    /// `path` has no delimiter.
    static std::string GetFolderPath(const std::string& path);

    /// Suspends the calling thread for `milliseconds`; zero or less returns at once.
    static void DoSleep(int milliseconds);
};
