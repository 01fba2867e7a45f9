#pragma once

#include <string>

#include "Common/EPLJSONUtils.h"
#include "Common/ESDPluginConnection.h"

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

    /// The connection's commands and timers, callable where ESDConnectionManager is not
    /// complete (a plugin's own header); set from before the first handler runs.
    ESDPluginConnection& Connection() const;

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

    // The handlers above keep their slots, in this order: plugins built against them call the
    // right function. Everything below comes after them.

    /// Whether the handlers look at their `payload` and `deviceInfo` arguments. A plugin that
    /// does not gets JSON null for both, and a message's objects are then checked but never
    /// built: a large payload costs no memory. The dial's turn and its older press still get
    /// their payload, which is where they say what happened; an application's name and a link
    /// are texts, and arrive either way.
    virtual bool ReadsEventObjects() const { return true; }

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

    // Settings, the property inspector, the system and other applications. Plugins that keep
    // no settings and watch nothing need not override them.

    /// The settings of the key `context`: the answer to GetSettings, and sent when its property
    /// inspector changed them. The payload holds "settings", "coordinates" and
    /// "isInMultiAction".
    virtual void DidReceiveSettingsForAction(const std::string& /*action*/,
                                             const std::string& /*context*/,
                                             const json& /*payload*/,
                                             const std::string& /*deviceID*/) {}
    /// The plugin's global settings, in the payload's "settings": the answer to
    /// GetGlobalSettings, and sent when they change.
    virtual void DidReceiveGlobalSettings(const json& /*payload*/) {}
    /// The title of the key `context`, or how it is shown, was changed by the user. The payload
    /// holds "title", "titleParameters" (font, size, style, alignment, color, shown or not),
    /// "state", "settings" and "coordinates".
    virtual void TitleParametersDidChangeForAction(const std::string& /*action*/,
                                                   const std::string& /*context*/,
                                                   const json& /*payload*/,
                                                   const std::string& /*deviceID*/) {}
    /// The property inspector of the key `context` is now shown.
    virtual void PropertyInspectorDidAppearForAction(const std::string& /*action*/,
                                                     const std::string& /*context*/,
                                                     const std::string& /*deviceID*/) {}
    /// The property inspector of the key `context` is no longer shown.
    virtual void PropertyInspectorDidDisappearForAction(const std::string& /*action*/,
                                                        const std::string& /*context*/,
                                                        const std::string& /*deviceID*/) {}
    /// An application the manifest's "ApplicationsToMonitor" lists was started: its bundle
    /// identifier on macOS, its executable's name on Windows ("" when the host sent none).
    virtual void ApplicationDidLaunch(const std::string& /*application*/) {}
    /// Such an application ended.
    virtual void ApplicationDidTerminate(const std::string& /*application*/) {}
    /// The computer woke up from sleep: what was true before may no longer be.
    virtual void SystemDidWakeUp() {}
    /// The user opened a link in the host's URL scheme addressed to this plugin; `url` is
    /// outside text, as the host sent it.
    virtual void DidReceiveDeepLink(const std::string& /*url*/) {}

    /// The connection to the host has ended and the event loop with it; the process exits
    /// when this returns. What the plugin still owes others goes out here, within a bounded
    /// time; commands to the host are dropped by now.
    virtual void ConnectionDidEnd() {}

    /// The plugin has registered with the host: commands sent from now on reach it (from
    /// earlier, they are dropped). Called once, on the loop's thread.
    virtual void PluginDidRegister() {}

protected:
    ESDConnectionManager* mConnectionManager = nullptr;
};
