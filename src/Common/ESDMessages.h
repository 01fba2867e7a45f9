#pragma once

#include <string>

/// The texts the plugin sends to the host, built without a connection so they can be checked.
class ESDMessages {
public:
    /// {"event":<registerEvent>,"uuid":<pluginUUID>}; raises the JSON type error for invalid
    /// UTF-8.
    static std::string Registration(const std::string& registerEvent,
                                    const std::string& pluginUUID);
};
