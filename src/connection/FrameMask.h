#pragma once

#include <cstddef>

#include <websocketpp/frame.hpp>

/// The masking of a frame's payload as the WebSocket library does it, byte for byte the same
/// result, but sixteen bytes a step: the library's masks a byte at a time, some 3 instructions
/// a byte of every command sent to the host.
class FrameMask {
public:
    using Key = websocketpp::frame::masking_key_type;

    /// XORs the `size` bytes at `data` with `key`, its first byte on the payload's first.
    static void Apply(char* data, std::size_t size, Key key);
};
