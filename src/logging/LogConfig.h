#pragma once

#include <cstddef>

// The log's constants: its name in the system log and the bounds of its queues.
namespace corvane {

/// Identity of our lines in the system log.
inline constexpr const char* kLogIdentity = "corvane-remote";

/// Set to "1" to log the host's message texts instead of "<private>".
inline constexpr const char* kLogPrivateVariable = "CORVANE_LOG_PRIVATE";

/// Log lines waiting for a slow reader beyond this many bytes are dropped. A burst of host
/// messages takes a few KiB; the queue and the batch being written may each grow to this size,
/// and the process should stay small.
inline constexpr std::size_t kLogQueueLimit = std::size_t{256} * 1024;

/// A single log line is cut at this length; the system log takes one datagram per line.
inline constexpr std::size_t kLogLineLimit = std::size_t{16} * 1024;

/// The log writer gathers the lines of a burst this long before it writes them.
inline constexpr int kLogBatchMicroseconds = 5000;

/// A system log that refused lines is offered the count of them this often until it takes it.
inline constexpr int kLogRefusalNoteMilliseconds = 100;

/// At exit, queued log lines are waited for until their writer has made no progress this long.
inline constexpr int kLogFlushMilliseconds = 500;

}  // namespace corvane
