#pragma once

#include <cstddef>

// The host connection's limits, named once.
namespace corvane {

/// The host's WebSocket server is always on the loopback interface.
inline constexpr const char* kHostUriPrefix = "ws://127.0.0.1:";

/// Bytes of frames waiting for a host that does not read them, beyond which advisory commands
/// (alerts, OK signs, log lines) are dropped: the kernel's socket buffers come on top. A frame
/// counts its payload and kQueuedFrameCost for the library's bookkeeping, so this holds the
/// backlog under 1 MiB of memory. Pongs stop much earlier, being mostly bookkeeping; a host
/// that has read its way back under that limit has caught up.
inline constexpr std::size_t kHostBacklogLimit = std::size_t{128} * 1024;
inline constexpr std::size_t kPongBacklogLimit = std::size_t{16} * 1024;
/// What a frame waiting for the host holds beside its payload (a pong without one: ~260 bytes).
inline constexpr std::size_t kQueuedFrameCost = 256;

/// After a host message longer than this, freed memory is handed back to the system.
inline constexpr std::size_t kLargeMessageSize = std::size_t{1024} * 1024;

}  // namespace corvane
