// The floor: what forwarding a key costs with WebSocket++ and one datagram send and nothing else.
// It registers, then answers every text frame with the same fixed datagram: no JSON, no log.
// Given bench::kFloorAlertOption first, it also sends a fixed alert frame for every key-down frame:
// the least the alert path of a plugin can cost when nobody listens.
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <cstring>
#include <string>

#include "BenchEvent.h"
#include "UDPClient.h"
#include "connection/ConnectionConfig.h"
#include "process/LaunchArguments.h"
#include "remote/RemoteConfig.h"

namespace {

using Client = websocketpp::client<websocketpp::config::asio_client>;

}  // namespace

int main(int argc, const char* argv[]) {
    const bool alerts = argc > 1 && std::strcmp(argv[1], bench::kFloorAlertOption) == 0;
    if (alerts) {
        --argc;
        ++argv;
    }
    LaunchArguments arguments;
    if (!LaunchArguments::Parse(argc, argv, arguments).empty()) {
        return 1;
    }
    // The driver's plain UUID and event need no escaping; the text is the one a JSON writer makes.
    const std::string registration = R"({"event":")" + arguments.registerEvent + R"(","uuid":")" +
                                     arguments.pluginUUID + R"("})";
    const std::string datagram = bench::kKeyDownDatagram;
    const std::string alert =
        std::string(R"({"context":")") + bench::kContext + R"(","event":"showAlert"})";
    UDPClient udpClient(corvane::kCompanionPort, corvane::kCompanionAddress);

    Client client;
    client.clear_access_channels(websocketpp::log::alevel::all);
    client.clear_error_channels(websocketpp::log::elevel::all);
    client.init_asio();
    websocketpp::connection_hdl connectionHandle;
    client.set_open_handler([&](const websocketpp::connection_hdl&) {
        websocketpp::lib::error_code ignored;
        client.send(connectionHandle, registration, websocketpp::frame::opcode::text, ignored);
    });
    client.set_message_handler(
        [&](const websocketpp::connection_hdl&, const Client::message_ptr& message) {
            if (message->get_opcode() != websocketpp::frame::opcode::text) {
                return;
            }
            udpClient.send_message(datagram);
            // Unquoted: a search for a rare first letter costs the least.
            if (alerts && message->get_payload().find("keyDown") != std::string::npos) {
                websocketpp::lib::error_code ignored;
                client.send(connectionHandle, alert, websocketpp::frame::opcode::text, ignored);
            }
        });
    websocketpp::lib::error_code error;
    Client::connection_ptr connection =
        client.get_connection(corvane::kHostUriPrefix + std::to_string(arguments.port), error);
    if (error) {
        return 1;
    }
    connectionHandle = connection->get_handle();
    client.connect(connection);
    client.run();
    return 0;
}
