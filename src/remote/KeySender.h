#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "remote/CompanionOutage.h"
#include "remote/SendQueue.h"
#include "remote/WakeTimer.h"

class DatagramWatch;
class ESDConnectionManager;
class UDPClient;

/// Sends the key datagrams to the companion and carries out what became of each: a datagram
/// goes out, waits in the queue behind one the socket could not take, or is dropped; the
/// outage decides from each outcome, and from the refusals the watch hears, which key gets an
/// alert and when the companion stops and starts listening; the alerts and log lines go
/// through the connection, and the wake-up timer is set for the outage's next decision.
class KeySender {
public:
    /// Opens the datagram socket towards the companion at `address`:`port`.
    KeySender(std::uint16_t port, const std::string& address);
    virtual ~KeySender();

    KeySender(const KeySender&) = delete;
    KeySender& operator=(const KeySender&) = delete;

    /// A new host event, whose alerts and log lines go through `connection` (none: only our
    /// log): a dial's event sends many datagrams, but shows one alert at most on its key.
    void BeginEvent(ESDConnectionManager* connection) {
        mConnection = connection;
        mEventAlerted = false;
    }

    /// Sends `datagram`, the key `context` going down or up, behind those still waiting, and
    /// carries out what its outcome means.
    void Send(const std::string& datagram, const std::string& context, bool keyDown);

    /// The loop has ended: sends the datagrams still waiting, for kSendQueueExitMilliseconds at
    /// most, and counts in one line what could not go.
    void SendRemaining();

    /// Refusals and silence from before the system slept say nothing about the companion now.
    void Forget() { mOutage.Forget(); }

protected:
    /// Sends one datagram; 0 when it went out, otherwise the system's error number. The seam
    /// through which tests give sends the errors the system gives only under load.
    virtual int SendDatagram(const std::string& datagram);

private:
    std::unique_ptr<UDPClient> mUDPClient;
    /// "address:port" of the companion, for the log lines.
    std::string mCompanionName;
    ESDConnectionManager* mConnection = nullptr;
    CompanionOutage mOutage;
    std::unique_ptr<DatagramWatch> mWatch;
    /// Wakes the sender when the outage may be over.
    WakeTimer mWakeTimer;
    bool mWatchingSocket = false;
    /// The loop has ended: a send that would block is waited for here (SendRemaining).
    bool mLoopEnded = false;
    /// Datagrams waiting behind one that the socket could not take yet.
    SendQueue mQueue;
    /// Whether a key had an alert during the host event being handled (or the last one), and
    /// which. The key keeps its memory from event to event.
    bool mEventAlerted = false;
    std::string mEventAlertedKey;
    /// The send errors logged since the last datagram that went out.
    std::set<int> mLoggedSendErrors;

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
