#include "Common/ESDConnectionManager.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "Common/ESDBasePlugin.h"
#include "Common/ESDEventDispatcher.h"
#include "Common/ESDMessages.h"
#include "base/TextPieces.h"
#include "connection/ConnectionConfig.h"
#include "connection/TerminationWatch.h"
#include "logging/Logger.h"
#include "platform/LoopSocketPlatform.h"
#include "platform/ProcessPlatform.h"

ESDConnectionManager::ESDConnectionManager(int port, const std::string& pluginUUID,
                                           const std::string& registerEvent,
                                           const std::string& /*info*/, ESDBasePlugin* plugin)
    : mPort(port), mPluginUUID(pluginUUID), mRegisterEvent(registerEvent), mPlugin(plugin) {
    if (mPlugin != nullptr) {
        mPlugin->SetConnectionManager(this);
    }
    RunOnLoop(mTimers);
}

ESDConnectionManager::~ESDConnectionManager() {
    StopLoopWork();
}

namespace {

// The key of the commands a command makes needless while they wait: the same event, for the
// same key (and target, or payload members), sets the same thing again.
std::string Replaces(const char* event, const std::string& context,
                     const std::string& detail = "") {
    constexpr std::string_view kBetween("\0", 1);
    std::string key;
    TextPieces::Append(key, std::string_view(event), kBetween, std::string_view(context), kBetween,
                       std::string_view(detail));
    return key;
}

// A dial's display keeps the members a payload does not name: a payload replaces a waiting one
// only when it names the same members. "" (never replaced) for a payload that is no object.
std::string ReplacesMembers(const char* event, const nlohmann::json& payload,
                            const std::string& context) {
    if (!payload.is_object()) {
        return "";
    }
    std::string names;
    for (const auto& member : payload.items()) {
        names.append(member.key()).append(1, '\0');
    }
    return Replaces(event, context, names);
}

}  // namespace

void ESDConnectionManager::Run() {
    try {
        mWebsocket.clear_access_channels(websocketpp::log::alevel::all);
        mWebsocket.clear_error_channels(websocketpp::log::elevel::all);
        mWebsocket.init_asio(&mLoop);
        using Handle = websocketpp::connection_hdl;
        mWebsocket.set_open_handler([this](const Handle& handle) { OnOpen(&mWebsocket, handle); });
        mWebsocket.set_fail_handler([this](const Handle& handle) { OnFail(&mWebsocket, handle); });
        mWebsocket.set_close_handler(
            [this](const Handle& handle) { OnClose(&mWebsocket, handle); });
        mWebsocket.set_message_handler(
            [this](const Handle& handle, const WebsocketClient::message_ptr& message) {
                OnMessage(handle, message);
            });
        mWebsocket.set_tcp_pre_init_handler([this](const Handle& handle) { OnConnected(handle); });
        mWebsocket.set_ping_handler([this](const Handle&, const std::string& payload) {
            AnswerPing(payload);
            return false;  // the pong goes once the read is handled
        });

        const std::string uri = corvane::kHostUriPrefix + std::to_string(mPort);
        websocketpp::lib::error_code error;
        WebsocketClient::connection_ptr connection = mWebsocket.get_connection(uri, error);
        if (error) {
            Logger::Log("Connect initialization error: %s\n", error.message().c_str());
            return;
        }
        mConnectionHandle = connection->get_handle();
        mConnection = connection;
        mTerminationWatch = std::make_unique<TerminationWatch>(mWebsocket.get_io_service(),
                                                               [this] { OnTerminationSignal(); });
        mLoopOpen = true;
        for (LoopWork* work : mLoopWork) {
            work->Start(mWebsocket.get_io_service());
        }
        mWebsocket.connect(connection);
        // The manager hears of the messages' ends on the loop's thread while the loop runs.
        struct EndsHeard {
            explicit EndsHeard(ESDConnectionManager* manager) {
                ClientConfig::con_msg_manager_type::OnEnded(&OnMessageEnded, manager);
            }
            ~EndsHeard() { ClientConfig::con_msg_manager_type::OnEnded(nullptr, nullptr); }
            EndsHeard(const EndsHeard&) = delete;
            EndsHeard& operator=(const EndsHeard&) = delete;
        } heard(this);
        mWebsocket.run();
        if (mPlugin != nullptr) {
            mPlugin->ConnectionDidEnd();
        }
        ReportDropped(mBacklog.TakeDropped());
    } catch (const websocketpp::exception& exception) {
        Logger::Log("Websocket threw an exception: %s\n", exception.what());
    }
}

void ESDConnectionManager::OnTerminationSignal() {
    QueueHeld();  // before the close frame: a host that reads still gets them
    websocketpp::lib::error_code closeError;
    mWebsocket.close(mConnectionHandle, websocketpp::close::status::going_away, "", closeError);
    if (closeError) {
        mWebsocket.stop();  // still connecting: there is no one to say goodbye to
    }
}

void ESDConnectionManager::LetLoopEnd() {
    if (mTerminationWatch) {
        mTerminationWatch->Stop();  // its wait would keep the loop running
    }
    mLoopOpen = false;
    mConnection.reset();  // the library's own references decide how long it lives now
    StopLoopWork();
    mHeld.Clear();  // nobody is left to take them
    mRequiredHeld = false;
    mReady.clear();
}

void ESDConnectionManager::RunOnLoop(LoopWork& work) {
    if (std::find(mLoopWork.begin(), mLoopWork.end(), &work) == mLoopWork.end()) {
        mLoopWork.push_back(&work);
    }
    if (mLoopOpen) {
        work.Start(mWebsocket.get_io_service());
    }
}

void ESDConnectionManager::StopLoopWork() {
    for (LoopWork* work : mLoopWork) {
        work->Stop();
    }
}

void ESDConnectionManager::OnConnected(const websocketpp::connection_hdl& connectionHandle) {
    // Commands sent back to back must not wait for the host to acknowledge the one before.
    websocketpp::lib::error_code error;
    const auto connection = mWebsocket.get_con_from_hdl(connectionHandle, error);
    if (!error && connection) {
        asio::error_code ignored;
        connection->get_raw_socket().set_option(asio::ip::tcp::no_delay(true), ignored);
    }
}

void ESDConnectionManager::OnOpen(WebsocketClient*, const websocketpp::connection_hdl&) {
    Logger::Log("OnOpen");
    std::string registration;
    try {
        registration = ESDMessages::Registration(mRegisterEvent, mPluginUUID);
    } catch (const nlohmann::json::exception& exception) {
        // Invalid UTF-8 in the UUID or event: we cannot register, so we leave cleanly.
        Logger::Log("Registration could not be serialized: %s\n", exception.what());
        websocketpp::lib::error_code ignored;
        mWebsocket.close(mConnectionHandle, websocketpp::close::status::normal, "", ignored);
        return;
    }
    mOpened = true;
    SendText(registration);
    QuietIdleTimer();
    mHandlerFailures.Run("registration", [this] { mPlugin->PluginDidRegister(); });
}

void ESDConnectionManager::QuietIdleTimer() {
    // The handshake time-out was cancelled, but the event loop's system timer still goes off at
    // its old deadline and wakes an idle plugin for nothing. Scheduling (and at once dropping)
    // a far timer makes the loop set its system timer again.
    asio::steady_timer rearm(mWebsocket.get_io_service(), std::chrono::hours(1));
    rearm.async_wait([](const asio::error_code&) {});
}

namespace {

// The connection behind a handler's handle; a stale handle raises the library's exception.
ESDConnectionManager::WebsocketClient::connection_ptr ConnectionOf(
    ESDConnectionManager::WebsocketClient* client, websocketpp::connection_hdl connectionHandle) {
    if (client == nullptr) {
        return nullptr;
    }
    return client->get_con_from_hdl(std::move(connectionHandle));
}

constexpr LogLead kFailedLead("Failed with reason: ");
constexpr LogLead kCloseLead("Close with reason: ");
constexpr LogLead kOnMessageLead("OnMessage: ");

}  // namespace

void ESDConnectionManager::OnFail(WebsocketClient* client,
                                  websocketpp::connection_hdl connectionHandle) {
    const auto connection = ConnectionOf(client, std::move(connectionHandle));
    const std::string reason = connection ? connection->get_ec().message() : "";
    Logger::LogText(kFailedLead, reason);
    if (connection) {
        LoopSocketPlatform::EndConnection(connection->get_raw_socket());
    }
    LetLoopEnd();
}

void ESDConnectionManager::OnClose(WebsocketClient* client,
                                   websocketpp::connection_hdl connectionHandle) {
    const auto connection = ConnectionOf(client, std::move(connectionHandle));
    const std::string reason = connection ? connection->get_remote_close_reason() : "";
    Logger::LogText(kCloseLead, reason);
    // A host that sent its close frame and keeps TCP open leaves the library's read pending.
    if (connection) {
        LoopSocketPlatform::EndConnection(connection->get_raw_socket());
    }
    LetLoopEnd();
}

void ESDConnectionManager::OnMessage(const websocketpp::connection_hdl&,
                                     const WebsocketClient::message_ptr& message) {
    if (!message || message->get_opcode() != websocketpp::frame::opcode::text) {
        return;
    }
    const std::string& text = message->get_payload();
    Logger::LogText(kOnMessageLead, Logger::Instance().Private(text));
    mHandling = true;
    try {
        ESDEventDispatcher::Dispatch(text, *mPlugin, mHandlerFailures);
    } catch (...) {
        // One bad message must not end the connection; the next one is handled normally.
    }
    mHandling = false;
    if (!mRequiredHeld && !mHeld.Empty() && HostTookAll()) {
        // Advisory commands alone (a refused key's alert) go at the end of the read, in order
        // and no longer replaced, so that they share the library's write with the pong of a
        // ping read with them. Those of the messages after them in the read wait behind them.
        MakeHeldReady();
        PostTurnEnd();
    } else {
        QueueHandlersCommands();
    }
    if (text.size() > corvane::kLargeMessageSize) {
        // Once the library has let go of the message too, after this handler.
        asio::post(mWebsocket.get_io_service(), [] { ProcessPlatform::ReturnFreedMemory(); });
    }
}

void ESDConnectionManager::AnswerPing(const std::string& payload) {
    // A peer may answer only the most recent of the pings it has not answered yet: a burst of
    // pings read at once gets one pong, for its last ping, after the read. Many pongs queued
    // by one read would look like a host that does not read.
    mPingToAnswer = payload;
    mPongWanted = true;
    PostTurnEnd();
}

void ESDConnectionManager::Pong() {
    // A pong costs little to skip: the host's next ping asks again.
    if (!AdmitToBacklog(corvane::kPongBacklogLimit)) {
        return;
    }
    if (!mConnection) {
        return;
    }
    websocketpp::lib::error_code error;
    mConnection->pong(mPingToAnswer, error);
    if (!error) {
        NoteQueued(mPingToAnswer.size());
    }
}

void ESDConnectionManager::RunAsHandler(const std::function<void()>& handle) {
    if (mHandling) {
        handle();  // inside a handler already, whose end queues them
        return;
    }
    // Queued in this turn, not in one posted for them: an alert for a refused datagram costs
    // one turn of the loop, not two.
    mHandling = true;
    try {
        handle();
    } catch (...) {
        mHandling = false;
        QueueHandlersCommands();
        throw;
    }
    mHandling = false;
    QueueHandlersCommands();
}

void ESDConnectionManager::QueueHandlersCommands() {
    // The handler's commands go at once to a host that has taken what went before, so that
    // the loop can write them before the next message is read; else they wait for it.
    if (mHeld.Empty()) {
        return;
    }
    if (HostTookAll()) {
        QueueHeld();
    } else {
        PostTurnEnd();
    }
}

bool ESDConnectionManager::SendText(std::string text, Need need, std::string replaces) {
    if (text.empty() || (need == Need::Advisory && !AdmitToBacklog(corvane::kHostBacklogLimit))) {
        return false;
    }
    if (!mLoopOpen) {
        return Queue(text);  // no loop, no connection: dropped
    }
    // Held until the loop's turn ends, and for as long as the host has not taken what went
    // before: a newer command of the same key takes the place of the one held.
    mBacklog.Queued(text.size() + corvane::kQueuedFrameCost);
    mHeld.Hold(std::move(replaces), std::move(text));
    mRequiredHeld = mRequiredHeld || need == Need::Required;
    if (!mHandling) {
        PostTurnEnd();  // a host message's handler has them queued when it returns
    }
    return true;
}

bool ESDConnectionManager::Queue(const std::string& text) {
    // Nothing waits for the host: a command on a connection that is not open is dropped.
    const websocketpp::lib::error_code error =
        mConnection ? mConnection->send(text, websocketpp::frame::opcode::text)
                    : websocketpp::error::make_error_code(websocketpp::error::bad_connection);
    if (error && !mOpened && !std::exchange(mToldNotOpen, true)) {
        Logger::Log("Command before the connection is open: dropped\n");
    }
    return !error;
}

void ESDConnectionManager::QueueHeld() {
    MakeHeldReady();
    QueueReady();
}

void ESDConnectionManager::MakeHeldReady() {
    mRequiredHeld = false;
    mHeld.TakeEach([this](HeldCommands::Held& held) { mReady.push_back(std::move(held.text)); });
}

void ESDConnectionManager::QueueReady() {
    if (mReady.empty()) {
        return;  // a key event's usual case: its handler sent nothing
    }
    bool queued = false;
    for (const std::string& text : mReady) {
        queued = Queue(text) || queued;
    }
    mReady.clear();
    if (mReady.capacity() > kReadyKept) {
        std::vector<std::string>().swap(mReady);  // a burst of commands keeps no memory
    }
    if (queued) {
        mWaitingFrame = ClientConfig::con_msg_manager_type::LastOutgoing();
    }
    PostLoopCouldWrite();
}

void ESDConnectionManager::PostLoopCouldWrite() {
    // Posted after the library's write of what was queued: it runs once the loop could write.
    asio::post(mWebsocket.get_io_service(), [this] { mBacklog.LoopCouldWrite(); });
}

void ESDConnectionManager::PostTurnEnd() {
    if (std::exchange(mTurnEndPosted, true)) {
        return;
    }
    // One turn for both: a read that brought a command's message and a ping costs one.
    asio::post(mWebsocket.get_io_service(), [this] {
        mTurnEndPosted = false;
        QueueReady();
        if (!mHeld.Empty()) {
            if (mWaitingFrame.expired()) {
                QueueHeld();
            } else {
                PostLoopCouldWrite();  // what the turn held waits for the host now
            }
        }
        if (std::exchange(mPongWanted, false)) {
            Pong();
        }
    });
}

void ESDConnectionManager::OnMessageEnded(void* manager) {
    // Not queued from here, inside the library's write handler, which is still finishing.
    auto& self = *static_cast<ESDConnectionManager*>(manager);
    if (!self.mHeld.Empty() && self.HostTookAll()) {
        self.PostTurnEnd();
    }
}

bool ESDConnectionManager::AdmitToBacklog(std::size_t limit) {
    // The library queues whatever it is given; what waits behind a write the host does not
    // take is its buffered amount, and the frames themselves, alive until written.
    const std::size_t payload = mConnection ? mConnection->get_buffered_amount() : 0;
    std::size_t ready = 0;
    for (const std::string& text : mReady) {
        ready += text.size();
    }
    const std::size_t frames =
        ClientConfig::con_msg_manager_type::Alive() + mHeld.Count() + mReady.size();
    const std::size_t backlog =
        payload + mHeld.Bytes() + ready + frames * corvane::kQueuedFrameCost;
    ReportDropped(mBacklog.TakeDroppedOnceCaughtUp(backlog, corvane::kPongBacklogLimit));
    return mBacklog.Admit(backlog, limit);
}

void ESDConnectionManager::NoteQueued(std::size_t payload) {
    if (!mBacklog.Queued(payload + corvane::kQueuedFrameCost)) {
        return;
    }
    PostLoopCouldWrite();
}

void ESDConnectionManager::ReportDropped(std::size_t dropped) {
    if (dropped > 0) {
        Logger::Log("Host not reading: %s messages dropped\n", std::to_string(dropped).c_str());
    }
}

void ESDConnectionManager::SetTitle(const std::string& title, const std::string& context,
                                    int target) {
    SendText(ESDMessages::SetTitle(title, context, target), Need::Required,
             Replaces("setTitle", context, std::to_string(target)));
}

void ESDConnectionManager::SetImage(const std::string& imageData, const std::string& context,
                                    int target) {
    SendText(ESDMessages::SetImage(imageData, context, target), Need::Required,
             Replaces("setImage", context, std::to_string(target)));
}

void ESDConnectionManager::ShowAlertForContext(const std::string& context) {
    // An alert still held shows on the key all the same: a key alerted again and again (a
    // dial's turns) holds one, not one per turn.
    SendSelfNamed(ESDMessages::ShowAlert(context));
}

void ESDConnectionManager::ShowOKForContext(const std::string& context) {
    SendSelfNamed(ESDMessages::ShowOk(context));
}

void ESDConnectionManager::SendSelfNamed(std::string text) {
    // A command without a payload is its event and key: its text is what it replaces. It
    // begins with a brace, which no other command's key does.
    std::string replaces = text;
    SendText(std::move(text), Need::Advisory, std::move(replaces));
}

void ESDConnectionManager::SetSettings(const nlohmann::json& settings, const std::string& context) {
    SendText(ESDMessages::SetSettings(settings, context), Need::Required,
             Replaces("setSettings", context));
}

void ESDConnectionManager::SetState(int state, const std::string& context) {
    SendText(ESDMessages::SetState(state, context), Need::Required, Replaces("setState", context));
}

void ESDConnectionManager::SendToPropertyInspector(const std::string& action,
                                                   const std::string& context,
                                                   const nlohmann::json& payload) {
    SendText(ESDMessages::SendToPropertyInspector(action, context, payload));
}

void ESDConnectionManager::SwitchToProfile(const std::string& deviceID,
                                           const std::string& profileName) {
    SendText(ESDMessages::SwitchToProfile(mPluginUUID, deviceID, profileName));
}

void ESDConnectionManager::LogMessage(const std::string& message) {
    SendText(ESDMessages::LogMessage(message), Need::Advisory);
}

void ESDConnectionManager::SetFeedback(const nlohmann::json& payload, const std::string& context) {
    SendText(ESDMessages::SetFeedback(payload, context), Need::Required,
             ReplacesMembers("setFeedback", payload, context));
}

void ESDConnectionManager::SetFeedbackLayout(const std::string& layout,
                                             const std::string& context) {
    SendText(ESDMessages::SetFeedbackLayout(layout, context), Need::Required,
             Replaces("setFeedbackLayout", context));
}

void ESDConnectionManager::SetTriggerDescription(const nlohmann::json& payload,
                                                 const std::string& context) {
    SendText(ESDMessages::SetTriggerDescription(payload, context), Need::Required,
             ReplacesMembers("setTriggerDescription", payload, context));
}

void ESDConnectionManager::GetSettings(const std::string& context) {
    SendText(ESDMessages::GetSettings(context));
}

void ESDConnectionManager::GetGlobalSettings() {
    SendText(ESDMessages::GetGlobalSettings(mPluginUUID));
}

void ESDConnectionManager::SetGlobalSettings(const nlohmann::json& settings) {
    SendText(ESDMessages::SetGlobalSettings(settings, mPluginUUID), Need::Required,
             Replaces("setGlobalSettings", ""));
}

void ESDConnectionManager::OpenUrl(const std::string& url) {
    SendText(ESDMessages::OpenUrl(url));
}

ESDPluginConnection::TimerID ESDConnectionManager::StartTimer(std::chrono::milliseconds delay,
                                                              std::function<void()> callback,
                                                              const std::string& context) {
    return mTimers.Add(delay, false, std::move(callback), context);
}

ESDPluginConnection::TimerID ESDConnectionManager::StartRepeatingTimer(
    std::chrono::milliseconds interval, std::function<void()> callback,
    const std::string& context) {
    return mTimers.Add(interval, true, std::move(callback), context);
}

void ESDConnectionManager::CancelTimer(TimerID timer) {
    mTimers.Cancel(timer);
}

void ESDConnectionManager::CancelTimers(const std::string& context) {
    mTimers.CancelTied(context);
}
