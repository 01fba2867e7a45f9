#pragma once

#include <string>

/// The datagram the companion must receive for one key event, built the general way (the JSON
/// library's 4-space dump of the two members) so that checks do not lean on the plugin's own
/// writer.
class KeyDatagram {
public:
    /// The datagram of `action` going `actionType` ("keyDown" or "keyUp").
    static std::string Of(const std::string& action, const std::string& actionType);
};
