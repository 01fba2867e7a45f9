#pragma once

// The launch parameters and the key event every benchmark uses, named once.
namespace bench {

inline constexpr const char* kPluginUUID = "6A2C9F3B-BENCH";
inline constexpr const char* kRegisterEvent = "registerPlugin";
inline constexpr const char* kInfo =
    R"({"application":{"language":"en","platform":"linux","version":"6.0"},"devices":[]})";

/// What every subject must send at registration.
inline constexpr const char* kRegistration =
    R"({"event":"registerPlugin","uuid":"6A2C9F3B-BENCH"})";

/// A key-down as the host sends it: an action, a key, a device and the key's payload.
inline constexpr const char* kKeyDownFrame =
    R"({"action":"com.corvane.remote.play","context":"A1B2C3D4E5F60718293A4B5C6D7E8F90",)"
    R"("device":"0F1E2D3C4B5A69788796A5B4C3D2E1F0","event":"keyDown","payload":{"coordinates":)"
    R"({"column":2,"row":1},"isInMultiAction":false,"settings":{},"state":0}})";

/// The action of that key and the datagram the companion must receive for it.
inline constexpr const char* kAction = "com.corvane.remote.play";
inline constexpr const char* kKeyDownDatagram =
    "{\n    \"actionName\": \"com.corvane.remote.play\",\n    \"actionType\": \"keyDown\"\n}";

}  // namespace bench
