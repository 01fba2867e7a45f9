/*
 * Runs a WebSocket server on a thread of its own and lets other threads wait for what happens on
 * it. The library's handlers run on the server's thread: they record the connection, its end and
 * the pongs under mMutex and wake waiters through mChanged, while text messages go into mMessages.
 * Ordinary sends go through the library; raw ones are posted to the server's thread and write to
 * the socket directly. Most calls act on the connection that OnOpen stored last, so wait for the
 * connection first.
 */
#include "devkit/HostServer.h"

#include <functional>
#include <future>
#include <memory>

#include <websocketpp/frame.hpp>

HostServer::HostServer(MessageObserver observer, std::size_t keptBytes)
    : mObserver(std::move(observer)), mMessages(keptBytes) {
    mServer.clear_access_channels(websocketpp::log::alevel::all);
    mServer.clear_error_channels(websocketpp::log::elevel::all);
    // The library needs its asio service set up before it can listen.
    mServer.init_asio();
    using Handle = websocketpp::connection_hdl;
    mServer.set_open_handler([this](const Handle& handle) { OnOpen(handle); });
    mServer.set_close_handler([this](const Handle& handle) { OnEnd(handle); });
    // A connection that fails is handled like one that closes, so WaitForDisconnect wakes for
    // both.
    mServer.set_fail_handler([this](const Handle& handle) { OnEnd(handle); });
    // A host sends each event at once; Nagle's algorithm would hold a frame back until the
    // plugin acknowledges the one before, which a delayed acknowledgement makes take ~40 ms.
    mServer.set_tcp_pre_init_handler([this](const Handle& handle) {
        websocketpp::lib::error_code error;
        Server::connection_ptr connection = mServer.get_con_from_hdl(handle, error);
        if (!error && connection) {
            asio::error_code ignored;
            connection->get_raw_socket().set_option(asio::ip::tcp::no_delay(true), ignored);
        }
    });
    mServer.set_message_handler([this](const Handle&, const Server::message_ptr& message) {
        // Binary messages are dropped here: neither the observer nor the queue gets them.
        if (message->get_opcode() != websocketpp::frame::opcode::text) {
            return;
        }
        if (mObserver) {
            mObserver(message->get_payload());
        }
        mMessages.Push(message->get_payload());
    });
    mServer.set_pong_handler(
        [this](const Handle&, const std::string& payload) { OnPong(payload); });
    // Port 0 lets the system pick a free port, which can be read back only once the server
    // listens.
    mServer.listen(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    asio::error_code error;
    mPort = mServer.get_local_endpoint(error).port();
    mServer.start_accept();
    // Started last, so that the handlers and the port are in place before the first event can run.
    mThread = std::thread([this] { mServer.run(); });
}

HostServer::~HostServer() {
    // The thread's handlers use this object, so the event loop is stopped and the thread joined
    // before the members go.
    mServer.stop();
    mThread.join();
}

void HostServer::OnOpen(const websocketpp::connection_hdl& connection) {
    std::lock_guard<std::mutex> lock(mMutex);
    mConnection = connection;
    // Never set back: after the first connection WaitForConnection succeeds at once, even when
    // that connection has ended.
    mConnected = true;
    mChanged.notify_all();
}

void HostServer::OnEnd(const websocketpp::connection_hdl& connection) {
    Server::connection_ptr ended = mServer.get_con_from_hdl(connection);
    std::lock_guard<std::mutex> lock(mMutex);
    // Stored under the same lock as the flag, so whoever WaitForDisconnect wakes finds the close
    // code in place.
    mRemoteCloseCode = ended->get_remote_close_code();
    mDisconnected = true;
    mChanged.notify_all();
}

bool HostServer::WaitForConnection(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, limit, [this] { return mConnected; });
}

bool HostServer::WaitForDisconnect(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, limit, [this] { return mDisconnected; });
}

std::optional<std::string> HostServer::NextMessage(std::chrono::milliseconds limit) {
    return mMessages.Pop(limit);
}

std::optional<std::string> HostServer::PeekMessage(std::size_t index,
                                                   std::chrono::milliseconds limit) {
    return mMessages.Peek(index, limit);
}

void HostServer::OnPong(const std::string& payload) {
    std::lock_guard<std::mutex> lock(mMutex);
    ++mPongs;
    mLastPong = payload;
    mChanged.notify_all();
}

bool HostServer::WaitForPong(const std::string& payload, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    // The count keeps an empty payload from matching the initial mLastPong before a pong has come.
    // A later pong overwrites the payload, so wait for one before asking for the next.
    return mChanged.wait_for(lock, limit, [&] { return mPongs > 0 && mLastPong == payload; });
}

std::size_t HostServer::Pongs() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPongs;
}

websocketpp::connection_hdl HostServer::CurrentConnection() const {
    // Returns a copy so that callers do not hold mMutex while they call the library. The handle is
    // weak: it does not keep the connection alive, and is empty before the first one opens.
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnection;
}

bool HostServer::Send(const std::string& payload, websocketpp::frame::opcode::value opcode) {
    const websocketpp::connection_hdl connection = CurrentConnection();
    websocketpp::lib::error_code error;
    // No error means that the library took the frame, not that the plugin has read it.
    mServer.send(connection, payload, opcode, error);
    return !error;
}

void HostServer::SendBurst(const std::string& payload, std::size_t count) {
    const websocketpp::connection_hdl connection = CurrentConnection();
    asio::post(mServer.get_io_service(), [this, connection, payload, count] {
        websocketpp::lib::error_code error;
        // The loop keeps the server's thread busy, so no write can complete meanwhile and the
        // copies gather in the library's queue. The first error ends it.
        for (std::size_t sent = 0; sent < count && !error; ++sent) {
            mServer.send(connection, payload, websocketpp::frame::opcode::text, error);
        }
    });
}

void HostServer::PauseReading() {
    websocketpp::lib::error_code error;
    Server::connection_ptr connection = mServer.get_con_from_hdl(CurrentConnection(), error);
    if (error || !connection) {
        return;
    }
    connection->pause_reading();
    // Without a read pending, nothing of the library's own holds the connection any more.
    std::lock_guard<std::mutex> lock(mMutex);
    mPausedConnection = connection;
}

void HostServer::ResumeReading() {
    Server::connection_ptr connection;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The swap empties the member, so a second resume does nothing. The connection is then
        // resumed, and this reference dropped, outside the lock.
        connection.swap(mPausedConnection);
    }
    if (connection) {
        connection->resume_reading();
    }
}

bool HostServer::Close(websocketpp::close::status::value code, const std::string& reason) {
    const websocketpp::connection_hdl connection = CurrentConnection();
    websocketpp::lib::error_code error;
    mServer.close(connection, code, reason, error);
    return !error;
}

void HostServer::OnRawSocket(std::function<void(asio::ip::tcp::socket&)> action) {
    const websocketpp::connection_hdl connection = CurrentConnection();
    // The socket belongs to the server's thread: use it there.
    asio::post(mServer.get_io_service(), [this, connection, action = std::move(action)] {
        websocketpp::lib::error_code error;
        Server::connection_ptr current = mServer.get_con_from_hdl(connection, error);
        if (!error && current) {
            action(current->get_raw_socket());
        }
    });
}

namespace {

// A final, unmasked frame, as a server sends, whatever the payload holds.
std::string UnmaskedFrame(const std::string& payload, websocketpp::frame::opcode::value opcode) {
    // The two flags are final and not masked. The extended header carries a length too big for the
    // basic one: 200 bytes put 126 in the basic header and 200 in two bytes after it.
    const websocketpp::frame::basic_header header(opcode, payload.size(), true, false);
    return websocketpp::frame::prepare_header(header,
                                              websocketpp::frame::extended_header(payload.size())) +
           payload;
}

}  // namespace

void HostServer::SendUnchecked(const std::string& payload,
                               websocketpp::frame::opcode::value opcode) {
    WriteRaw(UnmaskedFrame(payload, opcode));
}

void HostServer::SendTogether(const std::vector<std::string>& payloads,
                              websocketpp::frame::opcode::value opcode) {
    std::string frames;
    for (const std::string& payload : payloads) {
        frames += UnmaskedFrame(payload, opcode);
    }
    // Joined first, as a WriteRaw for each frame would make separate writes.
    WriteRaw(frames);
}

void HostServer::SendPings(std::size_t count, const std::string& payload) {
    // Owned by the action: without a connection it is dropped unrun, which ends the wait too.
    auto written = std::make_shared<std::promise<void>>();
    std::future<void> done = written->get_future();
    // The wait below needs the server's thread to run this action, so SendPings must not be called
    // on that thread, for instance from the observer.
    OnRawSocket([frame = UnmaskedFrame(payload, websocketpp::frame::opcode::ping), count,
                 written](asio::ip::tcp::socket& socket) {
        asio::error_code error;
        for (std::size_t sent = 0; sent < count && !error; ++sent) {
            asio::write(socket, asio::buffer(frame), error);
        }
        // Reached after a failed write too, so an error does not leave the caller waiting.
        written->set_value();
    });
    done.wait();
}

void HostServer::WriteRaw(const std::string& bytes) {
    OnRawSocket([bytes](asio::ip::tcp::socket& socket) {
        asio::error_code ignored;
        // A blocking write: the server's thread handles nothing else until the socket has taken
        // the bytes.
        asio::write(socket, asio::buffer(bytes), ignored);
    });
}

void HostServer::Drop(bool reset) {
    OnRawSocket([reset](asio::ip::tcp::socket& socket) {
        asio::error_code ignored;
        if (reset) {
            // Lingering for zero seconds makes the close send an RST and discard unsent data; it
            // has to be set before the close.
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
        }
        socket.close(ignored);
    });
}

websocketpp::close::status::value HostServer::RemoteCloseCode() const {
    // Stays blank until OnEnd has run, so read it after WaitForDisconnect succeeds.
    std::lock_guard<std::mutex> lock(mMutex);
    return mRemoteCloseCode;
}
