#pragma once

// The plugin process's constants: its command line, its folder, its language.
namespace corvane {

/// The command line a host starts the plugin with: the program and four name/value pairs.
inline constexpr int kLaunchArgumentCount = 9;

/// The extension (after the last dot) of the folder a plugin is installed in.
inline constexpr const char* kPluginFolderExtension = "sdPlugin";

/// The user-interface language when the host's info record names none.
inline constexpr const char* kDefaultLanguage = "en";

}  // namespace corvane
