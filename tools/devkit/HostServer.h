#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "devkit/TextQueue.h"

/// A host's WebSocket server on 127.0.0.1 (a free port), run on a thread of its own. It takes
/// one plugin connection and queues the text messages the plugin sends.
class HostServer {
public:
    using Server = websocketpp::server<websocketpp::config::asio>;
    using MessageObserver = std::function<void(const std::string& message)>;

    /// Starts listening; `observer`, when given, sees each text message on the server's thread
    /// as it arrives, before it is queued. The queue keeps at most `keptBytes` of messages
    /// (TextQueue's count); those beyond are seen, not kept.
    explicit HostServer(MessageObserver observer = {},
                        std::size_t keptBytes = std::numeric_limits<std::size_t>::max());
    ~HostServer();

    HostServer(const HostServer&) = delete;
    HostServer& operator=(const HostServer&) = delete;

    std::uint16_t Port() const { return mPort; }

    /// Waits until a plugin has connected.
    bool WaitForConnection(std::chrono::milliseconds limit);

    /// Waits until the plugin's connection has ended (closed, failed or dropped).
    bool WaitForDisconnect(std::chrono::milliseconds limit);

    /// The next text message from the plugin.
    std::optional<std::string> NextMessage(std::chrono::milliseconds limit);

    /// A copy of the message at `index` of those not taken yet (0: the next), left for
    /// NextMessage, or nothing when there are not that many within `limit`.
    std::optional<std::string> PeekMessage(std::size_t index, std::chrono::milliseconds limit);

    /// Waits until the latest pong from the plugin carries `payload`.
    bool WaitForPong(const std::string& payload, std::chrono::milliseconds limit);

    /// The pongs the plugin sent so far (only the latest one's payload is kept).
    std::size_t Pongs() const;

    /// How many messages were not kept, the queue being full.
    std::size_t MessagesNotKept() const { return mMessages.NotKept(); }

    /// Sends one frame to the plugin; false when there is no open connection.
    bool Send(const std::string& payload,
              websocketpp::frame::opcode::value opcode = websocketpp::frame::opcode::text);

    /// Writes one unmasked frame straight to the socket, past the library's checks: for frames
    /// a host must not send, such as a text frame that is not UTF-8.
    void SendUnchecked(const std::string& payload, websocketpp::frame::opcode::value opcode);

    /// Writes frames (text unless told) in one write to the socket, so that the plugin reads
    /// them together, as it does when a host sends events faster than the plugin takes them.
    void SendTogether(const std::vector<std::string>& payloads,
                      websocketpp::frame::opcode::value opcode = websocketpp::frame::opcode::text);

    /// Sends `count` copies of a text frame back to back from the server's own thread, so they
    /// leave in a few large writes as fast as the plugin takes them. Returns at once.
    void SendBurst(const std::string& payload, std::size_t count);

    /// Sends `count` pings carrying `payload`, each in a write of its own from the server's own
    /// thread, as a host that pings over time; returns once they are written, so that what is
    /// sent next follows them.
    void SendPings(std::size_t count, const std::string& payload);

    /// Stops or starts again taking data from the plugin, as a host that hangs would: what the
    /// plugin sends then piles up in the socket buffers and behind them. The read pending at
    /// the pause still takes the plugin's next data: resume only once it has (a message taken
    /// after the pause shows it), or the library starts a second read beside that one.
    void PauseReading();
    void ResumeReading();

    /// Starts the closing handshake with `code` and `reason`.
    bool Close(websocketpp::close::status::value code, const std::string& reason);

    /// Ends the TCP connection without a closing handshake; `reset` makes it an RST.
    void Drop(bool reset);

    /// The close code the plugin sent, once the connection has closed.
    websocketpp::close::status::value RemoteCloseCode() const;

private:
    Server mServer;
    std::uint16_t mPort = 0;
    MessageObserver mObserver;
    std::thread mThread;

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    websocketpp::connection_hdl mConnection;
    bool mConnected = false;
    bool mDisconnected = false;
    websocketpp::close::status::value mRemoteCloseCode = websocketpp::close::status::blank;
    TextQueue mMessages;
    std::size_t mPongs = 0;
    std::string mLastPong;
    Server::connection_ptr mPausedConnection;

    websocketpp::connection_hdl CurrentConnection() const;
    void OnRawSocket(std::function<void(asio::ip::tcp::socket&)> action);
    /// Writes `bytes` to the socket as they are, past the library.
    void WriteRaw(const std::string& bytes);
    void OnOpen(const websocketpp::connection_hdl& connection);
    void OnEnd(const websocketpp::connection_hdl& connection);
    void OnPong(const std::string& payload);
};
