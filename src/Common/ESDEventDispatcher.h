#pragma once

#include <string_view>

class ESDBasePlugin;

/// Turns one text message from the host into a call on the plugin.
class ESDEventDispatcher {
public:
    /// Reads `message` (strict JSON) and calls the handler its "event" names; other events are
    /// ignored. Parse errors and errors of the handler reach the caller.
    static void Dispatch(std::string_view message, ESDBasePlugin& plugin);
};
