#include "ESDMessages.h"

#include <nlohmann/json.hpp>

std::string ESDMessages::Registration(const std::string& registerEvent,
                                      const std::string& pluginUUID) {
    nlohmann::json message;
    message["event"] = registerEvent;
    message["uuid"] = pluginUUID;
    return message.dump();
}
