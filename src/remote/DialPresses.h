#pragma once

#include <cstdint>
#include <optional>

#include "base/Json.h"

/// What the plugin's volume dial says in the key datagrams the companion already knows: each
/// tick of a turn is one press of volume-up (clockwise) or volume-down, a push is mute, a tap
/// on the display above it is play. Knows nothing of sockets.
class DialPresses {
public:
    /// The dial's action, and the key actions its events become.
    static constexpr const char* kDialAction = "com.corvane.remote.volume";
    static constexpr const char* kClockwiseAction = "com.corvane.remote.volume-up";
    static constexpr const char* kCounterClockwiseAction = "com.corvane.remote.volume-down";
    static constexpr const char* kPushAction = "com.corvane.remote.mute";
    static constexpr const char* kTapAction = "com.corvane.remote.play";

    /// One turn presses at most this many times: a runaway count must not flood the companion
    /// or hold up the event loop.
    static constexpr int kMaxPresses = 50;

    struct Turn {
        const char* action = kClockwiseAction;  ///< the key action each tick presses
        int presses = 0;                        ///< ticks, at most kMaxPresses
        std::int64_t ticks = 0;                 ///< as the host sent them
        bool capped = false;                    ///< more ticks than kMaxPresses
    };

    /// The presses of a "dialRotate" with `payload`; nothing when its "ticks" is missing, not
    /// an integer, or outside the host's 32-bit range.
    static std::optional<Turn> Rotate(const json& payload);
};
