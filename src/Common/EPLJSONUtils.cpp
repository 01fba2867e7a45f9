#include "Common/EPLJSONUtils.h"

#include <stdexcept>

#include "CorvaneConfig.h"

json EPLJSONUtils::Parse(std::string_view text) {
    // Parsing itself keeps no recursion, but copying, comparing and printing a value recurse
    // once per level: a host message a million levels deep would overflow the stack later.
    return json::parse(text, [](int depth, json::parse_event_t event, json&) {
        const bool opens =
            event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= corvane::kJsonDepthLimit) {
            throw std::length_error("JSON nested deeper than " +
                                    std::to_string(corvane::kJsonDepthLimit) + " levels");
        }
        return true;
    });
}

bool EPLJSONUtils::GetObjectByName(const json& source, const std::string& name, json& result) {
    if (!source.is_object()) {
        return false;
    }
    const auto member = source.find(name);
    if (member == source.end() || !member->is_object()) {
        return false;
    }
    result = *member;
    return true;
}

std::string EPLJSONUtils::GetStringByName(const json& source, const std::string& name,
                                          const std::string& defaultValue) {
    if (!source.is_object()) {
        return defaultValue;
    }
    const auto member = source.find(name);
    if (member == source.end() || !member->is_string()) {
        return defaultValue;
    }
    return member->get<std::string>();
}
