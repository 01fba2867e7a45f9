/*
 * Turns the host's command line into fields and finds the user's language in the info record.
 * Parse first stores the pairs, in whatever order they come, then checks the fields one by one, so
 * the first bad one decides the text returned. It only requires info to be non-empty;
 * LanguageFromInfo copes with info that is not JSON.
 */
#include "process/LaunchArguments.h"

#include <cctype>
#include <climits>

#include "Common/EPLJSONUtils.h"
#include "process/ProcessConfig.h"

std::string LaunchArguments::Parse(int argc, const char* const argv[], LaunchArguments& result) {
    if (argc != corvane::kLaunchArgumentCount) {
        return "Invalid number of parameters " + std::to_string(argc) + " instead of " +
               std::to_string(corvane::kLaunchArgumentCount) + "\n";
    }
    // Pair 0 is argv[1] and argv[2], pair 3 is argv[7] and argv[8]. An unknown name is skipped; a
    // repeated one keeps its last value.
    for (int pair = 0; pair < (corvane::kLaunchArgumentCount - 1) / 2; ++pair) {
        const std::string name = argv[1 + 2 * pair];
        const std::string value = argv[2 + 2 * pair];
        if (name == "-port") {
            result.port = ParsePort(value);
        } else if (name == "-pluginUUID") {
            result.pluginUUID = value;
        } else if (name == "-registerEvent") {
            result.registerEvent = value;
        } else if (name == "-info") {
            result.info = value;
        }
    }
    // ParsePort gives 0 for text without leading digits, so this catches that as well as a port
    // left at its default.
    if (result.port == 0) {
        return "Invalid port number\n";
    }
    if (result.pluginUUID.empty()) {
        return "Invalid plugin UUID\n";
    }
    if (result.registerEvent.empty()) {
        return "Invalid registerEvent\n";
    }
    if (result.info.empty()) {
        return "Invalid info\n";
    }
    return "";
}

int LaunchArguments::ParsePort(const std::string& text) {
    std::size_t position = 0;
    // The cast matters: a negative char passed to isspace or isdigit is undefined behaviour.
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position]))) {
        ++position;
    }
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    // Accumulate towards the sign so that INT_MIN is reachable, and stop at the limit.
    long long value = 0;
    for (; position < text.size() && std::isdigit(static_cast<unsigned char>(text[position]));
         ++position) {
        value = value * 10 + (text[position] - '0');
        // Capping at 2147483648 on each digit keeps the next multiplication by 10 far inside long
        // long, however long the text.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    // The capped 2147483648 becomes INT_MIN when negated, but INT_MAX without the minus sign.
    if (negative) {
        return static_cast<int>(-value);
    }
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

std::string LaunchArguments::LanguageFromInfo(const std::string& info) {
    std::string language = corvane::kDefaultLanguage;
    try {
        const json parsed = EPLJSONUtils::Parse(info);
        json application;
        if (EPLJSONUtils::GetObjectByName(parsed, "application", application)) {
            language = EPLJSONUtils::GetStringByName(application, "language", language);
        }
    } catch (...) {
        // Info that is not JSON, or of another shape, leaves the default.
    }
    return language;
}
