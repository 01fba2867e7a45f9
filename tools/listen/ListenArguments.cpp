/*
 * Reads the command line in two steps: options are taken out wherever they stand, then what
 * remains is read by position as port and address. Defaults come from the members' initial values
 * and stay unless an argument replaces them. Errors are returned as text for the caller to print.
 * The result may already be partly changed by then, so it should be used only when that text is
 * empty.
 */
#include "listen/ListenArguments.h"

#include "platform/SocketHandle.h"

#include "devkit/StrictNumber.h"

namespace {

/// A decimal port from 1 to 65535 and nothing else: no sign, no spaces, no trailing text.
bool ParsePort(const std::string& text, std::uint16_t& port) {
    // The upper bound makes the narrowing cast lossless. On failure `port` keeps its old value.
    const auto value = StrictNumber::Parse(text, 1, 65535);
    if (value) {
        port = static_cast<std::uint16_t>(*value);
    }
    return value.has_value();
}

}  // namespace

std::string ListenArguments::Parse(const std::vector<std::string>& given, ListenArguments& result) {
    std::vector<std::string> arguments;
    for (const auto& argument : given) {
        if (argument == "--help" || argument == "-h") {
            result.help = true;
            // Help wins over mistakes: "1 2 3 --help" is accepted, because nothing has been
            // counted or checked yet.
            return {};
        }
        if (argument == "--no-time") {
            result.time = false;
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.size() > 2) {
        return "too many arguments";
    }
    // This runs before the port check so that "-x" is reported as an option, not as a bad port. In
    // second place it would fail as an address.
    if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] == '-') {
        return "unknown option '" + arguments[0] + "'";
    }
    if (!arguments.empty() && !ParsePort(arguments[0], result.port)) {
        return "invalid port '" + arguments[0] + "': expected a number from 1 to 65535";
    }
    // A mistyped address must not silently become 0.0.0.0, which listens on every interface.
    in_addr probe{};
    if (arguments.size() == 2 && inet_pton(AF_INET, arguments[1].c_str(), &probe) != 1) {
        return "invalid address '" + arguments[1] + "': expected a dotted IPv4 address";
    }
    // The text itself is kept, as the parsed probe served only as a check. Host names such as
    // "localhost" do not pass it.
    if (arguments.size() == 2) {
        result.address = arguments[1];
    }
    return {};
}

std::string ListenArguments::Usage() {
    // These are the constants that initialise the members, so the help shows the defaults really
    // used.
    const std::string port = std::to_string(corvane::kCompanionPort);
    const std::string address = corvane::kCompanionAddress;
    return "usage: corvane-listen [--no-time] [port] [address]\n"
           "\n"
           "Prints every UDP datagram that arrives on address:port, with the local time it came\n"
           "and its sender, until interrupted: the companion application's stand-in, to watch\n"
           "what the plugin sends.\n"
           "\n"
           "  port     UDP port to listen on, 1 to 65535 (default " +
           port +
           ")\n"
           "  address  IPv4 address to listen on (default " +
           address +
           ")\n"
           "\n"
           "Each datagram is printed up to its first NUL byte and at most 512 bytes of it,\n"
           "indented below its sender's line, its control bytes and bytes that are not UTF-8\n"
           "escaped (\\x1b, \\r, ...): nothing in a datagram moves the terminal or passes for a\n"
           "line of its own. With --no-time the time is left out.\n"
           "Exit status: 2 for a rejected command line, 3 when the port cannot be bound\n"
           "(another receiver, such as the companion application, already uses it).\n";
}
