#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>

/// What the event loop's sockets need done differently on each platform.
class LoopSocketPlatform {
public:
    /// Ends what the socket of a connection that has ended (failed or closed) still waits for,
    /// so that a host that never answers or never ends TCP cannot keep the loop running after
    /// the library's shutdown.
    static void EndConnection(asio::ip::tcp::socket& socket);

    /// Takes the descriptor back from the loop, ending its waits, and leaves it open. False
    /// where the platform cannot take it back: then only the waits end, and the socket object
    /// must be kept, since dropping it would close the descriptor.
    static bool Release(asio::ip::udp::socket& socket);
};
