#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Json.h"  // also for plugin code that names json through this header

/// Strict parsing with a nesting limit, and tolerant member lookups that never raise, whatever
/// the value.
class EPLJSONUtils {
public:
    /// Strict parse that also refuses values nested deeper than corvane::kJsonDepthLimit:
    /// raises the library's error for text that is not JSON (parse_error, or out_of_range for
    /// a number too large), std::length_error for the nesting. The depth is ESDJSONSkimmer's
    /// check: text it has passed whole needs only json::parse.
    static json Parse(std::string_view text);

    /// Copies member `name` into `result` when it is an object; otherwise leaves `result` alone.
    static bool GetObjectByName(const json& source, const std::string& name, json& result);

    /// Member `name` when it is a string, `defaultValue` otherwise.
    static std::string GetStringByName(const json& source, const std::string& name,
                                       const std::string& defaultValue = "");
};
