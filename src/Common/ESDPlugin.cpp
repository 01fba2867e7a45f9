#include "Common/ESDPlugin.h"

void ESDPlugin::KeyDownForAction(const std::string&, const std::string&, const json&,
                                 const std::string&) {}

void ESDPlugin::KeyUpForAction(const std::string&, const std::string&, const json&,
                               const std::string&) {}

void ESDPlugin::WillAppearForAction(const std::string&, const std::string&, const json&,
                                    const std::string&) {}

void ESDPlugin::WillDisappearForAction(const std::string&, const std::string&, const json&,
                                       const std::string&) {}

void ESDPlugin::DeviceDidConnect(const std::string&, const json&) {}

void ESDPlugin::DeviceDidDisconnect(const std::string&) {}

void ESDPlugin::SendToPlugin(const std::string&, const std::string&, const json&,
                             const std::string&) {}
