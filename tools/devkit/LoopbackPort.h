#pragma once

#include <cstdint>

#include "platform/SocketHandle.h"

/// Ports on 127.0.0.1, where the tools and tests stand in for the plugin's peers.
class LoopbackPort {
public:
    /// 127.0.0.1:`port`.
    static sockaddr_in Address(std::uint16_t port);

    /// Binds `handle` to 127.0.0.1:`port` (0 picks a free port); false when it cannot.
    static bool Bind(SocketHandle handle, std::uint16_t port);

    /// The local port of a bound or connected socket; 0 when it has none.
    static std::uint16_t Of(SocketHandle handle);

    /// A port of `type` (SOCK_STREAM or SOCK_DGRAM) that nothing on 127.0.0.1 uses at the moment,
    /// found by a probe socket, for what only takes a concrete port. Raises std::runtime_error
    /// when no socket can be bound.
    static std::uint16_t Free(int type);
};
