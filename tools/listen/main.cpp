/*
 * Runs a UDP receiver that formats each datagram it hands to the callback. Arguments are settled
 * first, then the socket is bound, and only then does listening start. Each way to fail before
 * that has its own message on standard error and its own return statement.
 */
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "UDPServer.h"
#include "listen/DatagramEntry.h"
#include "listen/ListenArguments.h"
#include "platform/ProcessPlatform.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kStartError = 1;

}  // namespace

int main(int argc, char* argv[]) {
    ProcessPlatform::KeepLineEnds();
    ListenArguments arguments;
    const std::string error = ListenArguments::Parse({argv + 1, argv + argc}, arguments);
    if (!error.empty()) {
        std::cerr << "corvane-listen: " << error << "\nTry 'corvane-listen --help'.\n";
        return kUsageError;
    }
    // Answered before any socket exists, so the help works even while the port is taken.
    if (arguments.help) {
        std::cout << ListenArguments::Usage();
        return 0;
    }
    try {
        UDPServer server(arguments.port, arguments.address);
        if (server.socket_bind() != SOCKET_OK) {
            std::cerr << "corvane-listen: cannot listen on " << arguments.address << ":"
                      << arguments.port << "; is another receiver using the port?\n";
            return SOCKET_BIND_ERROR;
        }
        // A copy of the flag lets the callback capture one bool by value instead of referring to
        // `arguments`.
        const bool time = arguments.time;
        server.listen([time](const std::string& sender, const std::string& text) {
            // The time is taken when the callback runs, not from the datagram. With --no-time the
            // empty stamp makes Format use its fixed indent.
            const std::string stamp =
                time ? DatagramEntry::Stamp(std::chrono::system_clock::now()) : std::string();
            return DatagramEntry::Format(stamp, sender, text);
        });
    } catch (const std::exception& failure) {
        std::cerr << "corvane-listen: " << failure.what() << "\n";
        return kStartError;
    }
}
