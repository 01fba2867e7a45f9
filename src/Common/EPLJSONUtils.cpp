#include "Common/EPLJSONUtils.h"

#include "reading/ESDJSONSkimmer.h"

json EPLJSONUtils::Parse(std::string_view text) {
    // Parsing itself keeps no recursion, but copying, comparing and printing a value recurse
    // once per level: a host message a million levels deep would overflow the stack later.
    // The skimmer checks the depth first, in one pass: the library's own depth callback costs
    // time that grows with the square of a long array of objects. Any other fault is the
    // library's to report.
    if (ESDJSONSkimmer::Check(text).tooDeep) {
        throw ESDJSONSkimmer::NestingError();
    }
    return json::parse(text);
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
