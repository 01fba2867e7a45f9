#pragma once

#include <string>

/// The four name/value pairs the host starts the plugin with.
class LaunchArguments {
public:
    int port = 0;
    std::string pluginUUID;
    std::string registerEvent;
    std::string info;

    /// Reads argv into `result`. Returns the log line of the first failed check, or the empty
    /// string when the command line is accepted.
    static std::string Parse(int argc, const char* const argv[], LaunchArguments& result);

    /// Converts like atoi, but saturates at the limits of int instead of overflowing.
    static int ParsePort(const std::string& text);

    /// The "language" of the info record's "application" object; the default when the record
    /// has none or is not JSON.
    static std::string LanguageFromInfo(const std::string& info);
};
