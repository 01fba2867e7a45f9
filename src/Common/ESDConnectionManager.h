#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

class DatagramWatch;
class ESDBasePlugin;

/// The plugin's one link to the host: connects, registers, and hands every event to the plugin.
class ESDConnectionManager {
public:
    using WebsocketClient = websocketpp::client<websocketpp::config::asio_client>;

    /// Links `plugin` back to this manager; the info text is not kept.
    ESDConnectionManager(int port, const std::string& pluginUUID, const std::string& registerEvent,
                         const std::string& info, ESDBasePlugin* plugin);
    ~ESDConnectionManager();

    ESDConnectionManager(const ESDConnectionManager&) = delete;
    ESDConnectionManager& operator=(const ESDConnectionManager&) = delete;

    /// Connects to the host and runs the event loop until the connection has ended. SIGTERM
    /// and SIGINT close the connection as "going away" and so end it too.
    void Run();

    /// Runs `watch` in the event loop from now (or from the loop's start) until the connection
    /// ends. The watch stays the caller's. One watch at a time: a second call replaces the first.
    void WatchForErrors(DatagramWatch& watch);

    // Commands to the host. Each sends one text frame and waits for no answer; before the
    // connection is open or after it has ended, they are dropped. A string that is not valid
    // UTF-8 raises the JSON library's type error and sends nothing.

    /// Shows `title` on the key `context`; `target` is passed through to the host.
    void SetTitle(const std::string& title, const std::string& context, int target);

    /// Shows `imageData` (base64 PNG, with or without its data-URL prefix) on the key `context`.
    void SetImage(const std::string& imageData, const std::string& context, int target);

    /// Has the host show an alert sign on the key `context`.
    void ShowAlertForContext(const std::string& context);

    /// Has the host show an OK sign on the key `context`.
    void ShowOKForContext(const std::string& context);

    /// Stores `settings` as the settings of the key `context`.
    void SetSettings(const nlohmann::json& settings, const std::string& context);

    /// Puts the key `context` into `state`.
    void SetState(int state, const std::string& context);

    /// Sends `payload` to the property inspector of the key `context`.
    void SendToPropertyInspector(const std::string& action, const std::string& context,
                                 const nlohmann::json& payload);

    /// Switches `deviceID` to the profile `profileName`; an empty device ID sends nothing.
    void SwitchToProfile(const std::string& deviceID, const std::string& profileName);

    /// Writes `message` to the host's log; an empty message sends nothing.
    void LogMessage(const std::string& message);

private:
    int mPort;
    std::string mPluginUUID;
    std::string mRegisterEvent;
    websocketpp::connection_hdl mConnectionHandle;
    WebsocketClient mWebsocket;
    ESDBasePlugin* mPlugin;
    std::unique_ptr<asio::signal_set> mSignals;
    bool mLoopOpen = false;
    DatagramWatch* mDatagramWatch = nullptr;

    void WatchTerminationSignals();
    /// Ends the waits of our own that would keep the event loop running.
    void StopWatchingSignals();
    void StopDatagramWatch();

    /// Sends without Nagle's delay once the TCP connection stands.
    void OnConnected(const websocketpp::connection_hdl& connectionHandle);
    void OnOpen(WebsocketClient* client, const websocketpp::connection_hdl& connectionHandle);
    /// Keeps the cancelled handshake time-out from waking the idle process.
    void QuietIdleTimer();
    void OnFail(WebsocketClient* client, websocketpp::connection_hdl connectionHandle);
    void OnClose(WebsocketClient* client, websocketpp::connection_hdl connectionHandle);
    void OnMessage(const websocketpp::connection_hdl& connectionHandle,
                   const WebsocketClient::message_ptr& message);

    /// Sends `text` as one text frame on the connection; "" sends nothing, send errors are
    /// ignored.
    void SendText(const std::string& text);
};
