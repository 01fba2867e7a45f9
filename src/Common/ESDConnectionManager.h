#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Common/ESDPluginConnection.h"
#include "connection/HandlerFailures.h"
#include "connection/HeldCommands.h"
#include "connection/HostBacklog.h"
#include "connection/HostClientConfig.h"
#include "connection/LoopTimers.h"
#include "connection/LoopWork.h"

class ESDBasePlugin;
class TerminationWatch;

/// The plugin's one link to the host: connects, registers, and hands every event to the plugin.
class ESDConnectionManager final : public ESDPluginConnection {
public:
    /// The library's client settings (HostClientConfig.h).
    using ClientConfig = HostClientConfig;
    using WebsocketClient = websocketpp::client<ClientConfig>;

    /// Links `plugin` back to this manager; the info text is not kept.
    ESDConnectionManager(int port, const std::string& pluginUUID, const std::string& registerEvent,
                         const std::string& info, ESDBasePlugin* plugin);
    ~ESDConnectionManager() override;

    ESDConnectionManager(const ESDConnectionManager&) = delete;
    ESDConnectionManager& operator=(const ESDConnectionManager&) = delete;

    /// Connects to the host and runs the event loop until the connection has ended. The
    /// termination signals (ProcessPlatform::TerminationSignals) close the connection as
    /// "going away" and so end it too.
    void Run();

    /// Runs `work` in the event loop from now (or from the loop's start) until the connection
    /// ends. The work stays the caller's and must outlive the manager; hung twice, it runs once.
    void RunOnLoop(LoopWork& work);

    /// Runs `handle`, a handler of the loop's own (a socket's or a timer's), as a host message's
    /// handler runs: the commands it sends are queued when it returns, in its turn.
    void RunAsHandler(const std::function<void()>& handle);

    // Commands to the host, as ESDPluginConnection says. An alert is merged into the alert of
    // its key still waiting for the host, if there is one.
    void SetTitle(const std::string& title, const std::string& context, int target) override;
    void SetImage(const std::string& imageData, const std::string& context, int target) override;
    void ShowAlertForContext(const std::string& context) override;
    void ShowOKForContext(const std::string& context) override;
    void SetSettings(const nlohmann::json& settings, const std::string& context) override;
    void SetState(int state, const std::string& context) override;
    void SendToPropertyInspector(const std::string& action, const std::string& context,
                                 const nlohmann::json& payload) override;
    void SwitchToProfile(const std::string& deviceID, const std::string& profileName) override;
    void LogMessage(const std::string& message) override;
    void SetFeedback(const nlohmann::json& payload, const std::string& context) override;
    void SetFeedbackLayout(const std::string& layout, const std::string& context) override;
    void SetTriggerDescription(const nlohmann::json& payload, const std::string& context) override;
    void GetSettings(const std::string& context) override;
    void GetGlobalSettings() override;
    void SetGlobalSettings(const nlohmann::json& settings) override;
    void OpenUrl(const std::string& url) override;

    // Timers on the event loop, as ESDPluginConnection says.

    TimerID StartTimer(std::chrono::milliseconds delay, std::function<void()> callback,
                       const std::string& context) override;
    TimerID StartRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> callback,
                                const std::string& context) override;
    void CancelTimer(TimerID timer) override;
    void CancelTimers(const std::string& context) override;

private:
    int mPort;
    std::string mPluginUUID;
    std::string mRegisterEvent;
    websocketpp::connection_hdl mConnectionHandle;
    /// The connection while the loop runs: each frame queued and each backlog measured without
    /// locking the handle first.
    WebsocketClient::connection_ptr mConnection;
    /// The library's loop: ours, so that it is made with the client's concurrency hint.
    asio::io_context mLoop{ClientConfig::kLoopConcurrencyHint};
    WebsocketClient mWebsocket;
    ESDBasePlugin* mPlugin;
    // Kept once the connection has ended: while it exists its handlers stay installed, so that a
    // signal during the process's exit cannot take its default action.
    std::unique_ptr<TerminationWatch> mTerminationWatch;
    bool mLoopOpen = false;
    /// Whether the connection has opened: a command dropped before is logged, once.
    bool mOpened = false;
    bool mToldNotOpen = false;
    /// What the plugin hung on the loop: a few items at most, one per call site.
    std::vector<LoopWork*> mLoopWork;

    /// Closes the connection as going away, or ends the loop while still connecting.
    void OnTerminationSignal();
    /// The connection has ended: stops the termination watch and the work the plugin hung on
    /// the loop, and drops the held commands, so that nothing of ours keeps the loop running.
    void LetLoopEnd();
    void StopLoopWork();

    /// Sends without Nagle's delay once the TCP connection stands.
    void OnConnected(const websocketpp::connection_hdl& connectionHandle);
    void OnOpen(WebsocketClient* client, const websocketpp::connection_hdl& connectionHandle);
    /// Keeps the cancelled handshake time-out from waking the idle process.
    void QuietIdleTimer();
    void OnFail(WebsocketClient* client, websocketpp::connection_hdl connectionHandle);
    void OnClose(WebsocketClient* client, websocketpp::connection_hdl connectionHandle);
    void OnMessage(const websocketpp::connection_hdl& connectionHandle,
                   const WebsocketClient::message_ptr& message);

    /// Whether a command must reach the host, or may be dropped for a host that does not read.
    enum class Need { Required, Advisory };

    /// The payload of the latest ping, to be answered once the read that brought it is handled.
    std::string mPingToAnswer;
    bool mPongWanted = false;
    /// Has the latest of the pings read at once answered with one pong, after the read.
    void AnswerPing(const std::string& payload);
    /// Answers mPingToAnswer, room permitting.
    void Pong();

    /// Catches and logs what the plugin's handlers and timers throw.
    HandlerFailures mHandlerFailures;
    LoopTimers mTimers{mHandlerFailures};

    HostBacklog mBacklog;
    /// The commands not yet queued: until the loop's turn ends, and while the host has not
    /// taken the frame `mWaitingFrame`, the last one queued, whose end has them queued.
    HeldCommands mHeld;
    std::weak_ptr<ClientConfig::message_type> mWaitingFrame;
    /// Whether a command the host must take (not an advisory one) is among those held.
    bool mRequiredHeld = false;
    /// Commands no longer held: the advisory ones of a host message the host could take, queued
    /// at the end of the turn that read it, in order.
    std::vector<std::string> mReady;
    /// More places than a handler's commands usually take, kept for the next.
    static constexpr std::size_t kReadyKept = 16;
    /// Whether the turn's end is posted: held commands queued, a ping answered.
    bool mTurnEndPosted = false;
    /// Whether a host message's handler is running: its commands are queued after its turn.
    bool mHandling = false;

    /// Sends `text` as one text frame on the connection and says whether it is on its way;
    /// "" sends nothing, send errors are ignored. An advisory command is dropped while the
    /// host lets more than corvane::kHostBacklogLimit bytes wait. A command of a non-empty
    /// `replaces` key takes the place of the one of that key still held.
    bool SendText(std::string text, Need need = Need::Required, std::string replaces = "");
    /// Sends an advisory key command without a payload, which replaces the one of the same text
    /// still held.
    void SendSelfNamed(std::string text);
    /// Queues `text` as one text frame; false when the connection is not open.
    bool Queue(const std::string& text);
    /// Whether the host has taken all that went before: nothing ready, mWaitingFrame written.
    bool HostTookAll() const { return mReady.empty() && mWaitingFrame.expired(); }
    /// Makes every command held ready, behind those ready already, in order.
    void MakeHeldReady();
    /// Queues the ready commands, in order.
    void QueueReady();
    /// Queues every command ready and held, in order.
    void QueueHeld();
    /// At a handler's end: queues what it held, or has it queued once the host took
    /// mWaitingFrame.
    void QueueHandlersCommands();
    /// Has the loop's next turn queue what is held, once the host has taken mWaitingFrame, and
    /// then answer the ping asked for (AnswerPing); posted once for both.
    void PostTurnEnd();
    /// Has HostBacklog hear, after the library's write of what is queued now, that the loop
    /// could write.
    void PostLoopCouldWrite();
    /// A message has ended: the frame waited for may have been written.
    static void OnMessageEnded(void* manager);
    /// Measures the frames waiting for the host and admits a message to them when `limit`
    /// bytes at most of what it has not taken wait (HostBacklog); counts it as dropped when not,
    /// and reports the drops of an episode the host has caught up with.
    bool AdmitToBacklog(std::size_t limit);
    /// Tells the backlog of a frame with `payload` bytes just queued.
    void NoteQueued(std::size_t payload);
    /// Logs how many messages a host that did not read made us drop, once it reads again or
    /// the connection ends.
    static void ReportDropped(std::size_t dropped);
};
