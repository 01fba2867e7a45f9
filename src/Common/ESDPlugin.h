#pragma once

#include <string>

#include "Common/ESDBasePlugin.h"

/// The plugin base most plugins want: every handler does nothing, so a plugin overrides only
/// those it uses.
class ESDPlugin : public ESDBasePlugin {
public:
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
};
