#pragma once

#include <string>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

/// Tolerant member lookups: they never raise, whatever the value.
class EPLJSONUtils {
public:
    /// Copies member `name` into `result` when it is an object; otherwise leaves `result` alone.
    static bool GetObjectByName(const json& source, const std::string& name, json& result);

    /// Member `name` when it is a string, `defaultValue` otherwise.
    static std::string GetStringByName(const json& source, const std::string& name,
                                       const std::string& defaultValue = "");
};
