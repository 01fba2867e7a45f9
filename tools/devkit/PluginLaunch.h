#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devkit/HostEvents.h"

/// How a host starts a plugin: the folder it runs in, the four launch parameters and the
/// info record describing the host.
class PluginLaunch {
public:
    /// The register event the simulated host names, as real hosts do.
    static constexpr const char* kRegisterEvent = "registerPlugin";
    /// The host version the simulated host reports.
    static constexpr const char* kHostVersion = "6.4.0";
    /// The smallest info record a host on Linux in English would send: enough for start-up.
    static constexpr const char* kPlainInfo =
        R"({"application":{"language":"en","platform":"linux","version":"6.0"},"devices":[]})";

    /// What the info record tells the plugin.
    struct Host {
        std::string language;                ///< user-interface language, e.g. "en"
        std::string platform;                ///< "mac" or "linux"
        std::string platformVersion;         ///< the operating system's version
        std::string pluginUUID;              ///< the plugin's identifier, e.g. "com.corvane.remote"
        std::string pluginVersion;           ///< the plugin's version from its manifest
        std::string deviceID;                ///< the one device connected
        int columns = HostEvents::kColumns;  ///< its keys
        int rows = HostEvents::kRows;
    };

    /// The plugin folder of an executable, found as the plugin finds it, or, when it sits in
    /// none, the folder holding it.
    static std::string PluginFolder(const std::string& executablePath);

    /// The plugin's identifier and version: the folder name without ".sdPlugin", and the
    /// "Version" of the manifest text ("0.0.0" when the manifest has none).
    static std::pair<std::string, std::string> PluginIdentity(const std::string& folder,
                                                              const std::string& manifest);

    /// The info record (compact JSON) a host passes with "-info".
    static std::string InfoRecord(const Host& host);

    /// The launch parameters in the order hosts use: -port, -pluginUUID, -registerEvent, -info.
    /// The port is text, so that a test can also hand over one no host would write.
    static std::vector<std::string> Arguments(const std::string& port,
                                              const std::string& pluginUUID,
                                              const std::string& info = kPlainInfo);

    /// True for a Windows executable: a name ending in ".exe", in any case.
    static bool IsWindowsExecutable(const std::string& path);

    /// The program that runs Windows executables here: "wine" or "wine64" in a folder of
    /// `searchPath` (folders separated by ':'), else where Debian keeps them; the first one
    /// `runnable` accepts, or the empty string when there is none.
    static std::string Wine(const std::string& searchPath,
                            const std::function<bool(const std::string&)>& runnable);

    /// A version-4 UUID in upper-case hex made from 16 random bytes.
    static std::string FormatUUID(std::array<std::uint8_t, 16> bytes);
};
