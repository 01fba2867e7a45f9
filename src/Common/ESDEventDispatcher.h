#pragma once

#include <string_view>

class ESDBasePlugin;
class HandlerFailures;

/// Turns one text message from the host into a call on the plugin.
class ESDEventDispatcher {
public:
    /// Reads `message` (strict JSON, nested at most corvane::kJsonDepthLimit deep) and calls the
    /// handler its "event" names; other events are ignored. An older host's "dialPress" calls
    /// the dial's down or up handler as its payload's "pressed" says (nothing without it). An
    /// application's name and a deep link's URL are read from the payload, built or not.
    /// Parse errors, the nesting limit's std::length_error and errors of the handler reach the
    /// caller.
    static void Dispatch(std::string_view message, ESDBasePlugin& plugin);

    /// Dispatch, with what the handler throws ending in `failures`, which logs it; parse
    /// errors still reach the caller.
    static void Dispatch(std::string_view message, ESDBasePlugin& plugin,
                         HandlerFailures& failures);
};
