#pragma once

#include <string>

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

class ESDBasePlugin;

/// The plugin's one link to the host: connects, registers, and hands every event to the plugin.
class ESDConnectionManager {
public:
    using WebsocketClient = websocketpp::client<websocketpp::config::asio_client>;

    /// Links `plugin` back to this manager; the info text is not kept.
    ESDConnectionManager(int port, const std::string& pluginUUID, const std::string& registerEvent,
                         const std::string& info, ESDBasePlugin* plugin);

    /// Connects to the host and runs the event loop until the connection has ended.
    void Run();

private:
    int mPort;
    std::string mPluginUUID;
    std::string mRegisterEvent;
    websocketpp::connection_hdl mConnectionHandle;
    WebsocketClient mWebsocket;
    ESDBasePlugin* mPlugin;

    void OnOpen(WebsocketClient* client, websocketpp::connection_hdl connectionHandle);
    /// Keeps the cancelled handshake time-out from waking the idle process.
    void QuietIdleTimer();
    void OnFail(WebsocketClient* client, websocketpp::connection_hdl connectionHandle);
    void OnClose(WebsocketClient* client, websocketpp::connection_hdl connectionHandle);
    void OnMessage(websocketpp::connection_hdl connectionHandle,
                   const WebsocketClient::message_ptr& message);
};
