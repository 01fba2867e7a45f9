#pragma once

#include <cstdint>

#include <websocketpp/utf8_validator.hpp>

/// The UTF-8 check of a text frame's payload as the WebSocket library does it, byte for byte
/// the same answer, but with runs of ASCII between characters passed over a word at a time.
/// The library's own check costs some 25 instructions a byte, half of a key event's handling.
class FrameUtf8 {
public:
    using Validator = websocketpp::utf8_validator::validator;

    /// Feeds the bytes [begin, end) of a message to `validator` as its decode() would: false
    /// once they cannot be UTF-8; the validator keeps the state a next fragment goes on from.
    static bool Decode(Validator& validator, const char* begin, const char* end);

    /// The library's validate() of a whole message [begin, end): UTF-8 to its last character's end.
    static bool Validate(const char* begin, const char* end);
};
