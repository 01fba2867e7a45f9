#include "EPLJSONUtils.h"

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
