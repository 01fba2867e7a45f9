#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/SocketHandle.h"

namespace corvane {

/// Receive buffers of the socket toolkit: longer datagrams and messages are cut to these.
inline constexpr std::size_t kDatagramBufferSize = 512;
inline constexpr std::size_t kStreamMessageBufferSize = 512;
inline constexpr std::size_t kStreamReplyBufferSize = 2000;

}  // namespace corvane

/// Status codes of the socket operations.
enum SocketStatus {
    SOCKET_OK = 0,
    SOCKET_BIND_ERROR = 3,
    SOCKET_ACCEPT_ERROR = 4,
    SOCKET_CONNECT_ERROR = 5,
    SOCKET_SEND_ERROR = 6,
    SOCKET_RECEIVE_ERROR = 7,
};

/// A blocking IPv4 socket and the address it talks to. Owns its handle: it closes it when
/// destroyed, can be moved but not copied.
class Socket {
public:
    enum SocketType { STREAM = SOCK_STREAM, DATAGRAM = SOCK_DGRAM };

    /// Opens the socket; raises std::runtime_error("Could not create socket") on failure.
    explicit Socket(SocketType type);
    ~Socket();

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    /// Stores the port in network byte order.
    void set_port(std::uint16_t port);

    /// Stores a dotted IPv4 address. Other text leaves 0.0.0.0 and is kept, so that the step
    /// that would use the address fails instead of reaching every interface. Returns
    /// inet_pton's result.
    int set_address(const std::string& text);

    /// The descriptor, for an event loop that watches it; it stays owned by this object.
    SocketHandle native_handle() const { return descriptor; }

protected:
    SocketHandle descriptor = kNoSocket;
    sockaddr_in address{};
    std::optional<std::string> rejectedAddress;

    /// True when the stored address came from a dotted IPv4 text; otherwise prints `errorLine`
    /// and a line naming the rejected text.
    bool address_usable(const std::string& errorLine) const;

    /// Sends all `size` bytes of `data`, resuming after partial sends and interruptions;
    /// false when a send fails.
    static bool send_all(SocketHandle connection, const char* data, std::size_t size);

    /// Closes the descriptor once; later calls do nothing.
    void close_descriptor();

    /// Binds the socket to its stored address and port and prints `boundLine`, or prints
    /// `errorLine`; SOCKET_OK or SOCKET_BIND_ERROR.
    int bind_reporting(const std::string& boundLine, const std::string& errorLine);

    /// Prints `line`, a newline and flushes standard output, in one write so that lines printed
    /// from several threads never mix.
    static void print_line(const std::string& line);

    /// The text of a receive call's result: the first `count` bytes of `buffer` up to the
    /// first NUL among them; empty when `count` is 0 or negative (closed or failed).
    static std::string received_text(const char* buffer, ssize_t count);

    /// The IPv4 address of `peer` in dotted decimal.
    static std::string address_text(const sockaddr_in& peer);
};
