/*
 * Writes the two members as JSON text indented by four spaces.
 */
#include "devkit/KeyDatagram.h"

#include "Common/EPLJSONUtils.h"

std::string KeyDatagram::Of(const std::string& action, const std::string& actionType) {
    return json{{"actionName", action}, {"actionType", actionType}}.dump(4);
}
