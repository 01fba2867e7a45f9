#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

/// The info record of a host on Linux in English.
inline constexpr const char* kHostInfo =
    R"({"application":{"language":"en","platform":"linux","version":"6.0"},"devices":[]})";

/// The plugin's command line as a host on `port` starts it.
inline std::vector<std::string> PluginArguments(const std::string& port, const std::string& uuid) {
    return {"-port",          port,    "-pluginUUID", uuid, "-registerEvent",
            "registerPlugin", "-info", kHostInfo};
}

/// A key event as the host sends it, for the key whose action is `action`.
inline std::string KeyEvent(const std::string& event, const std::string& action) {
    return nlohmann::json{{"action", action},
                          {"context", "ctx-" + action},
                          {"device", "DEV1"},
                          {"event", event},
                          {"payload",
                           {{"coordinates", {{"column", 0}, {"row", 0}}},
                            {"isInMultiAction", false},
                            {"settings", nlohmann::json::object()},
                            {"state", 0}}}}
        .dump();
}
