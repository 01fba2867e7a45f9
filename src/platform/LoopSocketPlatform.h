#pragma once

#include <asio/basic_datagram_socket.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>

/// A datagram socket of the event loop, its executor the loop's own type: no type-erased
/// executor to copy and call on every receive.
using LoopDatagramSocket =
    asio::basic_datagram_socket<asio::ip::udp, asio::io_context::executor_type>;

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
    static bool Release(LoopDatagramSocket& socket);
};
