#pragma once

#include <string>
#include <vector>

#include "devkit/HostEvents.h"

// The plugin identity and the key event every benchmark uses, named once.
namespace bench {

inline constexpr const char* kPluginUUID = "6A2C9F3B-BENCH";

/// What every subject must send at registration.
inline constexpr const char* kRegistration =
    R"({"event":"registerPlugin","uuid":"6A2C9F3B-BENCH"})";

/// The key whose press every benchmark sends: its action, its instance and its device.
inline constexpr const char* kAction = "com.corvane.remote.play";
inline constexpr const char* kContext = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
inline constexpr const char* kDevice = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";

/// The key-down frame of that key as the host sends it, built once.
inline const std::string& KeyDownFrame() {
    static const std::string frame = HostEvents(kDevice).KeyEvent("keyDown", kAction, kContext);
    return frame;
}

/// The frames of the instruction counts, as a host sends them: each of four keys pressed and
/// released in turn, with the payload a host writes (coordinates, settings, state).
inline const std::vector<std::string>& FourKeysFrames() {
    static const std::vector<std::string> frames = [] {
        const char* const actions[] = {"com.corvane.remote.play", "com.corvane.remote.next",
                                       "com.corvane.remote.previous", "com.corvane.remote.mute"};
        HostEvents events(kDevice);
        std::vector<std::string> built;
        char key = '1';
        for (const char* action : actions) {
            // The bench key's context with another last digit: one context per key.
            std::string context = kContext;
            context.back() = key++;
            built.push_back(events.KeyEvent("keyDown", action, context));
            built.push_back(events.KeyEvent("keyUp", action, context));
        }
        return built;
    }();
    return frames;
}

/// The floor forwarder's first argument that makes it send a key's alert on every key-down frame,
/// as corvane-remote does on a press whose datagram was refused.
inline constexpr const char* kFloorAlertOption = "--alert-on-key-down";

/// The volume dial every dial benchmark turns, and its one-tick turn as the host sends it.
inline constexpr const char* kDialAction = "com.corvane.remote.volume";
inline const std::string& DialRotateFrame() {
    static const std::string frame = HostEvents(kDevice).DialRotate(kDialAction, kContext, 1);
    return frame;
}

/// The datagram the companion must receive for it.
inline constexpr const char* kKeyDownDatagram =
    "{\n    \"actionName\": \"com.corvane.remote.play\",\n    \"actionType\": \"keyDown\"\n}";

}  // namespace bench
