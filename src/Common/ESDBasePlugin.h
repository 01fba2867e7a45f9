#pragma once

#include <string>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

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

    virtual void KeyDownForAction(const std::string& action, const std::string& context,
                                  const json& payload, const std::string& deviceID) = 0;
    virtual void KeyUpForAction(const std::string& action, const std::string& context,
                                const json& payload, const std::string& deviceID) = 0;
    virtual void WillAppearForAction(const std::string& action, const std::string& context,
                                     const json& payload, const std::string& deviceID) = 0;
    virtual void WillDisappearForAction(const std::string& action, const std::string& context,
                                        const json& payload, const std::string& deviceID) = 0;
    virtual void DeviceDidConnect(const std::string& deviceID, const json& deviceInfo) = 0;
    virtual void DeviceDidDisconnect(const std::string& deviceID) = 0;
    virtual void SendToPlugin(const std::string& action, const std::string& context,
                              const json& payload, const std::string& deviceID) = 0;

protected:
    ESDConnectionManager* mConnectionManager = nullptr;
};
