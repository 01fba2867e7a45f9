#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Common/ESDBasePlugin.h"
#include "Common/ShownKeys.h"
#include "remote/DialRate.h"
#include "remote/RemoteConfig.h"

class KeySender;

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
    /// Sends through `sender`: the seam through which tests give sends the errors the system
    /// gives only under load (KeySender::SendDatagram).
    explicit CorvaneRemotePlugin(std::unique_ptr<KeySender> sender,
                                 int dialPressesPerSecond = DialRate::kPressesPerSecond);

private:
    mutable std::mutex mVisibleContextsMutex;
    ShownKeys mVisibleContexts;
    /// Sends the datagrams the plugin builds and carries out what became of them.
    std::unique_ptr<KeySender> mSender;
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
    void BeginEvent();
    void SendKeyEvent(const std::string& action, const std::string& context, bool keyDown);
    /// DatagramText of a key event; the last plain action's two are kept.
    const std::string& KeyDatagram(const std::string& action, bool keyDown);
};
