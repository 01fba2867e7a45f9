// UDPServer::listen on 127.0.0.1:<port>, for tests that watch its output. SIGUSR1 interrupts a
// blocked receive, the one way to make a receive fail on purpose.
#include <signal.h>

#include <optional>

#include "UDPServer.h"
#include "devkit/StrictNumber.h"

namespace {

void Ignore(int /*signal*/) {}

}  // namespace

int main(int argc, char* argv[]) {
    const std::optional<unsigned> port =
        argc == 2 ? StrictNumber::Parse(argv[1], 1, 65535) : std::nullopt;
    if (!port) {
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = Ignore;
    sigaction(SIGUSR1, &action, nullptr);  // no SA_RESTART: the receive fails with EINTR
    UDPServer server(static_cast<std::uint16_t>(*port), "127.0.0.1");
    if (server.socket_bind() != SOCKET_OK) {
        return SOCKET_BIND_ERROR;
    }
    server.listen();
}
