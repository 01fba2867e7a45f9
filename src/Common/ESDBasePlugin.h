#pragma once

#include <string>

#include "Common/EPLJSONUtils.h"

class ESDConnectionManager;

/// The interface every plugin implements: one handler per host event.
class ESDBasePlugin {
public:
    ESDBasePlugin() = default;
    virtual ~ESDBasePlugin() = default;

    ESDBasePlugin(const ESDBasePlugin&) = delete;
    ESDBasePlugin& operator=(const ESDBasePlugin&) = delete;

    /// Gives the plugin the connection through which it can send commands to the host.
    void SetConnectionManager(ESDConnectionManager* connectionManager) {
        mConnectionManager = connectionManager;
    }

    /// Whether the handlers look at their `payload` and `deviceInfo` arguments. A plugin that
    /// does not gets JSON null for both, and a message's objects are then checked but never
    /// built: a large payload costs no memory. The dial's turn and its older press still get
    /// the members of their payload that say what happened, "ticks" and "pressed" (numbers and
    /// booleans), in an object of their own.
    virtual bool ReadsEventObjects() const { return true; }

    /// A key of the plugin was pressed: its action, the key instance, the event's payload and
    /// the device.
    virtual void KeyDownForAction(const std::string& action, const std::string& context,
                                  const json& payload, const std::string& deviceID) = 0;
    /// A key of the plugin was released; the arguments as for a press.
    virtual void KeyUpForAction(const std::string& action, const std::string& context,
                                const json& payload, const std::string& deviceID) = 0;
    /// A key of the plugin is now shown on a device.
    virtual void WillAppearForAction(const std::string& action, const std::string& context,
                                     const json& payload, const std::string& deviceID) = 0;
    /// A key of the plugin is no longer shown on a device.
    virtual void WillDisappearForAction(const std::string& action, const std::string& context,
                                        const json& payload, const std::string& deviceID) = 0;
    /// A device was connected; `deviceInfo` describes it (null when the host sent none).
    virtual void DeviceDidConnect(const std::string& deviceID, const json& deviceInfo) = 0;
    /// A device was disconnected.
    virtual void DeviceDidDisconnect(const std::string& deviceID) = 0;
    /// A key's property inspector sent the plugin `payload`.
    virtual void SendToPlugin(const std::string& action, const std::string& context,
                              const json& payload, const std::string& deviceID) = 0;

    // A dial's events. Plugins without dials need not override them.

    /// A dial of the plugin was turned; the payload's "ticks" says how far.
    virtual void DialRotateForAction(const std::string& /*action*/, const std::string& /*context*/,
                                     const json& /*payload*/, const std::string& /*deviceID*/) {}
    /// A dial of the plugin was pushed.
    virtual void DialDownForAction(const std::string& /*action*/, const std::string& /*context*/,
                                   const json& /*payload*/, const std::string& /*deviceID*/) {}
    /// A dial of the plugin was released.
    virtual void DialUpForAction(const std::string& /*action*/, const std::string& /*context*/,
                                 const json& /*payload*/, const std::string& /*deviceID*/) {}
    /// The display above a dial of the plugin was tapped.
    virtual void TouchTapForAction(const std::string& /*action*/, const std::string& /*context*/,
                                   const json& /*payload*/, const std::string& /*deviceID*/) {}

protected:
    ESDConnectionManager* mConnectionManager = nullptr;
};
