/*
 * Prepares what is needed to start a plugin as a host does: its folder and identity, the info
 * JSON, the argument list and, for Windows executables, a Wine program to run them. The methods
 * share no state; text such as InfoRecord's is what Arguments passes after "-info".
 */
#include "devkit/PluginLaunch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Common/CommonConfig.h"
#include "Common/EPLJSONUtils.h"
#include "Common/ESDUtilities.h"
#include "devkit/HostEvents.h"

std::string PluginLaunch::PluginFolder(const std::string& executablePath) {
    const std::string folder = ESDUtilities::FindPluginFolder(executablePath);
    return folder.empty() ? ESDUtilities::GetFolderPath(executablePath) : folder;
}

std::pair<std::string, std::string> PluginLaunch::PluginIdentity(const std::string& folder,
                                                                 const std::string& manifest) {
    // The folder must not end in a separator, as its filename would then be empty.
    std::string uuid = std::filesystem::path(folder).filename().string();
    if (ESDUtilities::HasPluginFolderExtension(uuid)) {
        // The extra 1 takes off the dot before the extension.
        uuid.resize(uuid.size() - std::strlen(corvane::kPluginFolderExtension) - 1);
    }
    // A manifest that does not parse gives a discarded value instead of raising.
    const json parsed = json::parse(manifest, nullptr, false);
    return {uuid, EPLJSONUtils::GetStringByName(parsed, "Version", "0.0.0")};
}

std::string PluginLaunch::InfoRecord(const Host& host) {
    json device = HostEvents::DeviceInfo(host.columns, host.rows);
    // DeviceInfo leaves the id out, so it is added here.
    device["id"] = host.deviceID;
    const json info = {{"application",
                        {{"font", "sans-serif"},
                         {"language", host.language},
                         {"platform", host.platform},
                         {"platformVersion", host.platformVersion},
                         {"version", kHostVersion}}},
                       {"colors",
                        {{"buttonPressedBackgroundColor", "#2C2C2CFF"},
                         {"buttonPressedBorderColor", "#5A5A5AFF"},
                         {"buttonPressedTextColor", "#9A9A9AFF"},
                         {"disabledColor", "#4FC3F759"},
                         {"highlightColor", "#4FC3F7FF"},
                         {"mouseDownColor", "#2B8CB8FF"}}},
                       {"devicePixelRatio", 2},
                       {"devices", json::array({device})},
                       {"plugin", {{"uuid", host.pluginUUID}, {"version", host.pluginVersion}}}};
    return info.dump();
}

std::vector<std::string> PluginLaunch::Arguments(const std::string& port,
                                                 const std::string& pluginUUID,
                                                 const std::string& info) {
    return {"-port",          port,           "-pluginUUID", pluginUUID,
            "-registerEvent", kRegisterEvent, "-info",       info};
}

bool PluginLaunch::IsWindowsExecutable(const std::string& path) {
    const std::string extension = ".exe";
    // Compares from the end and lowers only the path's letters, so "TOOL.EXE" matches. The size
    // must be greater, so a bare ".exe" does not count.
    return path.size() > extension.size() &&
           std::equal(extension.rbegin(), extension.rend(), path.rbegin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string PluginLaunch::Wine(const std::string& searchPath,
                               const std::function<bool(const std::string&)>& runnable) {
    std::vector<std::string> candidates;
    // Without a further colon, end becomes the size and the next start lies beyond it, which ends
    // the loop. "/a::/b" has size 6: the starts are 0, 3 (empty, skipped) and 4, then 7 stops it.
    for (std::size_t start = 0; start <= searchPath.size();) {
        const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        if (end > start) {  // an empty folder would mean the working folder: not looked in
            for (const char* name : {"/wine", "/wine64"}) {
                candidates.push_back(searchPath.substr(start, end - start) + name);
            }
        }
        start = end + 1;
    }
    // Debian's packages keep Wine's programs out of the search path.
    candidates.insert(candidates.end(), {"/usr/lib/wine/wine64", "/usr/lib/wine/wine"});
    // The first runnable candidate wins, so earlier folders go first, and "wine" before "wine64"
    // within one.
    const auto found = std::find_if(candidates.begin(), candidates.end(), runnable);
    return found == candidates.end() ? "" : *found;
}

std::string PluginLaunch::FormatUUID(std::array<std::uint8_t, 16> bytes) {
    // Keeps the low four bits and sets the high four: 0xAB becomes 0x4B. The array is a copy, so
    // the caller's bytes stay as they were.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    // Keeps six bits and sets the top two to binary 10: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in
        // all.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        // Two digits and the closing null.
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02X", bytes[i]);
        text += hex;
    }
    return text;
}
