#pragma once

// The plugin process's constants: its command line, its folder, its language, its end.
namespace corvane {

/// The command line a host starts the plugin with: the program and four name/value pairs.
inline constexpr int kLaunchArgumentCount = 9;

/// The extension (after the last dot) of the folder a plugin is installed in.
inline constexpr const char* kPluginFolderExtension = "sdPlugin";

/// The user-interface language when the host's info record names none.
inline constexpr const char* kDefaultLanguage = "en";

/// On Windows, how long the handler of a console's close, log-off or shut-down waits for the
/// plugin to exit before it lets the system end the process: the system allows about 5 s.
inline constexpr int kConsoleEndWaitMilliseconds = 5000;

}  // namespace corvane
