/*
 * Checks the start-up code against readings made independently of it, such as ReferencePort for
 * the port and the JSON library used directly for the language. Every piece of the input goes
 * through the port check, even when the command line as a whole is then rejected. A rejected line
 * ends the run once CheckRejection has matched its text; only an accepted one reaches
 * CheckLanguage and CheckConnectionSetUp. One websocket client is kept across inputs, and no
 * connection is opened with it.
 */
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/EPLJSONUtils.h"
#include "Common/ESDConnectionManager.h"
#include "Common/ESDMessages.h"
#include "connection/ConnectionConfig.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "process/LaunchArguments.h"
#include "process/ProcessConfig.h"
#include "support/RecordingPlugin.h"

// The command line of start-up, up to where the plugin would connect: the arguments (the input
// split at NUL bytes) through LaunchArguments, the language of the info record, the connection
// object, the address it would connect to and the registration it would send.

namespace {

// atoi's conversion, saturated at the limits of int.
int ReferencePort(const std::string& text) {
    // Text without a leading number gives 0. The wider type keeps values just past int's range
    // apart until the clamp: "2147483648" becomes INT_MAX instead of wrapping to a negative port.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

void CheckRejection(const std::string& rejection, int argc) {
    // The match is exact, line feed included, and the first line depends on argc: three arguments
    // must be reported as 3.
    const std::set<std::string> known = {
        "Invalid number of parameters " + std::to_string(argc) + " instead of 9\n",
        "Invalid port number\n", "Invalid plugin UUID\n", "Invalid registerEvent\n",
        "Invalid info\n"};
    FuzzCheck(known.count(rejection) == 1, "a rejection is one of the known log lines");
}

void CheckLanguage(const std::string& info) {
    const std::string language = LaunchArguments::LanguageFromInfo(info);
    const json reading = json::parse(info, nullptr, false);
    // The pointer lookup is reached only for an object, so text that is not JSON, which parses to
    // a discarded value here, counts as naming no language.
    const json::json_pointer path("/application/language");
    const bool named =
        reading.is_object() && reading.contains(path) && reading.at(path).is_string();
    if (!named) {
        FuzzCheck(language == corvane::kDefaultLanguage, "no language named: the default");
        return;
    }
    // The direct parse above has no nesting limit, but EPLJSONUtils::Parse throws length_error for
    // deep nesting. Such a record must give the default even though it names a language.
    bool tooDeep = false;
    try {
        EPLJSONUtils::Parse(info);
    } catch (const std::length_error&) {
        tooDeep = true;
    }
    const std::string expected =
        tooDeep ? corvane::kDefaultLanguage : reading.at(path).get<std::string>();
    FuzzCheck(language == expected, "the language is the one the info record names");
}

void CheckConnectionSetUp(const LaunchArguments& arguments) {
    // Created on the first accepted input and never freed, so the asio set-up runs once per
    // process.
    static ESDConnectionManager::WebsocketClient* client = [] {
        auto* created = new ESDConnectionManager::WebsocketClient();
        created->clear_access_channels(websocketpp::log::alevel::all);
        created->clear_error_channels(websocketpp::log::elevel::all);
        created->init_asio();
        return created;
    }();
    // Declared before the manager, which holds its address, so that it is destroyed after it.
    RecordingPlugin plugin;
    ESDConnectionManager manager(arguments.port, arguments.pluginUUID, arguments.registerEvent,
                                 arguments.info, &plugin);
    FuzzCheck(plugin.ConnectionManager() == &manager, "the plugin is linked to its connection");

    websocketpp::lib::error_code error;
    // This only builds the connection object from the address. For port 70000 an error is set, so
    // both sides of the check are false and it holds.
    client->get_connection(corvane::kHostUriPrefix + std::to_string(arguments.port), error);
    FuzzCheck(!error == (arguments.port >= 1 && arguments.port <= 65535),
              "exactly the ports 1 to 65535 give an address to connect to");

    std::string registration;
    try {
        registration = ESDMessages::Registration(arguments.registerEvent, arguments.pluginUUID);
    } catch (const json::type_error&) {
        return;  // not UTF-8: the plugin closes the connection instead of registering
    }
    const json sent = json::parse(registration);
    FuzzCheck(sent == json{{"event", arguments.registerEvent}, {"uuid", arguments.pluginUUID}},
              "the registration carries the event and the UUID");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> pieces = SplitAtNul(data, size);
    std::vector<const char*> argv{"corvane-remote"};
    for (const std::string& piece : pieces) {
        // The pointers borrow from `pieces`, which must stay unchanged while argv is in use.
        argv.push_back(piece.c_str());
        FuzzCheck(LaunchArguments::ParsePort(piece) == ReferencePort(piece),
                  "the port converts like atoi, saturated");
    }
    const int argc = static_cast<int>(argv.size());
    // Added after argc is taken, so the terminating null is not counted, as in main's argv. Eight
    // pieces, from seven NUL bytes, give the argc of 9.
    argv.push_back(nullptr);

    LaunchArguments arguments;
    const std::string rejection = LaunchArguments::Parse(argc, argv.data(), arguments);
    if (!rejection.empty()) {
        CheckRejection(rejection, argc);
        return 0;
    }
    FuzzCheck(argc == 9 && arguments.port != 0 && !arguments.pluginUUID.empty() &&
                  !arguments.registerEvent.empty() && !arguments.info.empty(),
              "an accepted command line has four pairs and every value");
    CheckLanguage(arguments.info);
    CheckConnectionSetUp(arguments);
    return 0;
}
