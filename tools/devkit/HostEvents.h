#pragma once

#include <map>
#include <string>

#include "Common/EPLJSONUtils.h"

/// The events a host sends to a plugin, as the text frames it sends, for keys on one
/// simulated device.
class HostEvents {
public:
    /// The simulated device: its name, its keys in columns and rows, its type number.
    static constexpr const char* kDeviceName = "Corvane Simulated Deck";
    static constexpr int kColumns = 5;
    static constexpr int kRows = 3;
    static constexpr int kDeviceType = 0;
    /// The dials of the simulated device, in one row below its keys.
    static constexpr int kDials = 4;

    /// Events for keys on the device `deviceID`, of `columns` × `rows` keys.
    explicit HostEvents(std::string deviceID, int columns = kColumns, int rows = kRows);

    /// The description of the simulated device of `columns` × `rows` keys, as a host sends
    /// it with "deviceDidConnect".
    static json DeviceInfo(int columns = kColumns, int rows = kRows);

    /// "keyDown", "keyUp", "willAppear" or "willDisappear" for one key with its `settings`. A
    /// context seen for the first time takes the next position on the device.
    std::string KeyEvent(const std::string& event, const std::string& action,
                         const std::string& context, const json& settings = json::object());

    /// An event of one dial ("willAppear", "dialRotate", "dialDown", "dialUp", "touchTap", ...):
    /// its payload names the controller "Encoder", the dial's coordinates and its `settings`,
    /// besides `members` (such as "ticks"). A context seen for the first time takes the next
    /// dial.
    std::string DialEvent(const std::string& event, const std::string& action,
                          const std::string& context, const json& members = json::object(),
                          const json& settings = json::object());

    /// "dialRotate" of one dial by `ticks` (positive: clockwise), not held down.
    std::string DialRotate(const std::string& action, const std::string& context, int ticks,
                           const json& settings = json::object());

    /// "touchTap" on the display above one dial, a short tap.
    std::string TouchTap(const std::string& action, const std::string& context,
                         const json& settings = json::object());

    /// "deviceDidConnect" with the simulated device's description.
    std::string DeviceDidConnect(const std::string& device) const;

    /// "deviceDidDisconnect".
    std::string DeviceDidDisconnect(const std::string& device) const;

    /// "sendToPlugin" carrying `payload` (JSON text).
    std::string SendToPlugin(const std::string& action, const std::string& context,
                             const std::string& payload) const;

    /// "didReceiveSettings" of one key with `settings` (JSON text) in its payload, as a host
    /// answers "getSettings" or tells of a change in the property inspector.
    std::string DidReceiveSettings(const std::string& action, const std::string& context,
                                   const std::string& settings);

    /// "didReceiveGlobalSettings" with `settings` (JSON text).
    static std::string DidReceiveGlobalSettings(const std::string& settings);

    /// "titleParametersDidChange" of one key now titled `title`, in the host's usual look.
    std::string TitleParametersDidChange(const std::string& action, const std::string& context,
                                         const std::string& title);

    /// "propertyInspectorDidAppear" or "propertyInspectorDidDisappear" of one key.
    std::string PropertyInspectorEvent(const std::string& event, const std::string& action,
                                       const std::string& context) const;

    /// "applicationDidLaunch" or "applicationDidTerminate" of `application`.
    static std::string ApplicationEvent(const std::string& event, const std::string& application);

    /// "systemDidWakeUp".
    static std::string SystemDidWakeUp();

    /// "didReceiveDeepLink" of `url`.
    static std::string DidReceiveDeepLink(const std::string& url);

    /// The "event" member of a frame, or the empty string when it has none.
    static std::string EventName(const std::string& frame);

    /// Empty when `message` is the registration {"event": registerEvent, "uuid": uuid};
    /// otherwise what is wrong with it.
    static std::string CheckRegistration(const std::string& message,
                                         const std::string& registerEvent, const std::string& uuid);

private:
    /// One event of a key or dial on this device, as a host writes it.
    std::string Event(const std::string& event, const std::string& action,
                      const std::string& context, const json& payload) const;
    std::string mDeviceID;
    int mColumns;
    int mRows;
    std::map<std::string, int> mPositions;      ///< context → position, in order of first use
    std::map<std::string, int> mDialPositions;  ///< the same for dials

    json Coordinates(const std::string& context);
};
