#pragma once

// The plugin process's constants: its command line, its language.
namespace corvane {

/// The command line a host starts the plugin with: the program and four name/value pairs.
inline constexpr int kLaunchArgumentCount = 9;

/// What follows a command line of another length on standard error: a person, not the host,
/// started the program, and this says who does and how to try it.
inline constexpr const char* kStartedByHandHint =
    "The key-deck host starts this program with -port, -pluginUUID, -registerEvent and -info; "
    "to try it, let the host simulator start it: build/default/tools/corvane-host-sim --help\n";

/// The user-interface language when the host's info record names none.
inline constexpr const char* kDefaultLanguage = "en";

}  // namespace corvane
