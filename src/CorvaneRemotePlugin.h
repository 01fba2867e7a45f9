#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Common/ESDBasePlugin.h"
#include "Common/ShownKeys.h"
#include "remote/CompanionOutage.h"
#include "remote/DialRate.h"
#include "remote/RemoteConfig.h"
#include "remote/SendQueue.h"
#include "remote/WakeTimer.h"

class DatagramWatch;
class UDPClient;

/// Forwards every key press and release to the companion application as one datagram. When
/// nobody listens there, the key shows an alert and the logs say so, once per outage.
class CorvaneRemotePlugin : public ESDBasePlugin {
public:
    /// Opens the datagram socket towards the companion (another address serves tests; another
    /// rate of the dial's presses, benchmarks and fuzzing that turn it without pause).
    explicit CorvaneRemotePlugin(std::uint16_t sendPort = corvane::kCompanionPort,
                                 const std::string& address = corvane::kCompanionAddress,
                                 int dialPressesPerSecond = DialRate::kPressesPerSecond);
    ~CorvaneRemotePlugin() override;

    /// The datagram of one key event: the action and its type as JSON indented by 4 spaces.
    static std::string DatagramText(const std::string& action, const char* actionType);

    /// The contexts of the plugin's keys shown right now, as far as ShownKeys remembers them.
    std::set<std::string> VisibleContexts() const;

    /// Key events are forwarded by their action alone.
    bool ReadsEventObjects() const override { return false; }

    void KeyDownForAction(const std::string& action, const std::string& context,
                          const json& payload, const std::string& deviceID) override;
    void KeyUpForAction(const std::string& action, const std::string& context, const json& payload,
                        const std::string& deviceID) override;
    void WillAppearForAction(const std::string& action, const std::string& context,
                             const json& payload, const std::string& deviceID) override;
    void WillDisappearForAction(const std::string& action, const std::string& context,
                                const json& payload, const std::string& deviceID) override;
    void DeviceDidConnect(const std::string& deviceID, const json& deviceInfo) override;
    void DeviceDidDisconnect(const std::string& deviceID) override;
    void SendToPlugin(const std::string& action, const std::string& context, const json& payload,
                      const std::string& deviceID) override;

    /// The volume dial (DialPresses): each turn, push, release and tap becomes the key
    /// datagrams of volume-up or volume-down, mute and play. Other actions' dials are ignored.
    void DialRotateForAction(const std::string& action, const std::string& context,
                             const json& payload, const std::string& deviceID) override;
    void DialDownForAction(const std::string& action, const std::string& context,
                           const json& payload, const std::string& deviceID) override;
    void DialUpForAction(const std::string& action, const std::string& context, const json& payload,
                         const std::string& deviceID) override;
    void TouchTapForAction(const std::string& action, const std::string& context,
                           const json& payload, const std::string& deviceID) override;

    /// Refusals and silence from before the sleep say nothing about the companion now.
    void SystemDidWakeUp() override;

    /// Sends the datagrams still waiting, for kSendQueueExitMilliseconds at most, and counts
    /// in one line what could not go.
    void ConnectionDidEnd() override;

protected:
    /// Sends one datagram; 0 when it went out, otherwise the system's error number. The seam
    /// through which tests give sends the errors the system gives only under load.
    virtual int SendDatagram(const std::string& datagram);

private:
    mutable std::mutex mVisibleContextsMutex;
    ShownKeys mVisibleContexts;
    std::unique_ptr<UDPClient> mUDPClient;
    /// "address:port" of the companion, for the log lines.
    std::string mCompanionName;
    CompanionOutage mOutage;
    std::unique_ptr<DatagramWatch> mWatch;
    /// Wakes the plugin when the outage may be over.
    WakeTimer mWakeTimer;
    bool mWatchingSocket = false;
    /// The loop has ended: a send that would block is waited for here (ConnectionDidEnd).
    bool mLoopEnded = false;
    /// Datagrams waiting behind one that the socket could not take yet.
    SendQueue mQueue;
    /// Whether a key had an alert during the host event being handled (or the last one), and
    /// which: a dial's event sends many datagrams, but shows one alert at most on its key. The
    /// key keeps its memory from event to event.
    bool mEventAlerted = false;
    std::string mEventAlertedKey;
    /// The send errors logged since the last datagram that went out.
    std::set<int> mLoggedSendErrors;
    /// The presses all volume dials may send: one budget, so that no context a host makes up
    /// takes memory.
    DialRate mDialRate;
    /// The last action found to need no escapes, and its key-down and key-up datagrams.
    std::string mPlainAction;
    std::string mPlainDown;
    std::string mPlainUp;
    /// The datagram of an action that needs escapes or is longer than those kept.
    std::string mDatagram;

    /// A new host event: it may have an alert of its own.
    void BeginEvent() { mEventAlerted = false; }
    void SendKeyEvent(const std::string& action, const std::string& context, bool keyDown);
    /// DatagramText of a key event; the last plain action's two are kept.
    const std::string& KeyDatagram(const std::string& action, bool keyDown);
    /// Sends `text`, the datagram of `context` going down or up, once and decides what its
    /// outcome means; false when the socket cannot take it yet and the loop can wait for it.
    bool TrySend(const std::string& text, const std::string& context, bool keyDown);
    /// The loop found the socket writable: sends what waits, and waits again if some is left.
    void SendQueued();
    /// Sends what waits in the queue, in order, until the socket cannot take more; true when
    /// nothing is left.
    bool SendWaiting();
    /// Logs the drops of the queue's episode once it has ended.
    void ReportQueueDrops();
    /// Has the watch call SendQueued when the socket can take the queue's front datagram.
    void AwaitWritable();
    /// Has the event loop report refusals that arrive after their send has returned, and run
    /// the wake-up timer.
    void WatchSocket();
    /// A refusal heard by the watch's receive.
    void OnRefused();
    /// Whether the watch's receive still reports refusals (DatagramWatch::Hears).
    bool ReceiveHears() const;
    void OnWake();
    /// Has the timer wake us when the outage may be over.
    void ScheduleSettle();
    /// Logs a send error once until a datagram goes out again.
    void ReportSendError(int error);
    void Carry(const CompanionOutage::Decision& decision);
    /// Writes `line` to our log and the host's.
    void LogBoth(const std::string& line);
};
