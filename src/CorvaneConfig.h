#pragma once

#include <cstddef>

// The constants compiled into the plugin, named once.
namespace corvane {

/// Where the companion application listens for the key datagrams.
inline constexpr const char* kCompanionAddress = "127.0.0.1";
inline constexpr int kCompanionPort = 32132;

/// On loopback the system reports a refused datagram well within this time; during an outage,
/// a datagram with no report by then counts as delivered (when it could have had one).
inline constexpr int kRefusalReportMilliseconds = 100;

/// Linux answers at most 1,000 refused datagrams a second, in bursts of about 50 that each
/// answer may take up to 2 of: after more than this many datagrams within this span, a refusal
/// may go unreported, so silence proves nothing.
inline constexpr std::size_t kRefusalBudgetSends = 10;
inline constexpr int kRefusalBudgetMilliseconds = 50;

/// A receive on the datagram socket that ends again with an unexpected error this soon after
/// the last one is made again only after this pause: an error that repeats cannot spin the loop.
inline constexpr int kReceiveRetryMilliseconds = 50;

/// A send that would block waits for the socket to become writable; when the socket then still
/// cannot take the datagram (a full interface queue: ENOBUFS), the next try comes after this
/// pause instead.
inline constexpr int kSendRetryMilliseconds = 10;

/// Key datagrams waiting behind one whose send would block, counted in bytes: the text, the
/// key's context and kQueuedDatagramCost each. Beyond it a datagram is dropped and its press
/// alerted; some 400 key events of the usual size fit.
inline constexpr std::size_t kSendQueueLimit = std::size_t{128} * 1024;
inline constexpr std::size_t kQueuedDatagramCost = 128;

/// Receive buffers of the socket toolkit: longer datagrams and messages are cut to these.
inline constexpr std::size_t kDatagramBufferSize = 512;
inline constexpr std::size_t kStreamMessageBufferSize = 512;
inline constexpr std::size_t kStreamReplyBufferSize = 2000;

/// The host's WebSocket server is always on the loopback interface.
inline constexpr const char* kHostUriPrefix = "ws://127.0.0.1:";

/// The command line a host starts the plugin with: the program and four name/value pairs.
inline constexpr int kLaunchArgumentCount = 9;

/// The extension (after the last dot) of the folder a plugin is installed in.
inline constexpr const char* kPluginFolderExtension = "sdPlugin";

/// The user-interface language when the host's info record names none.
inline constexpr const char* kDefaultLanguage = "en";

/// JSON nested deeper than this is refused: copies and printing recurse once per level.
inline constexpr int kJsonDepthLimit = 512;

/// The quick reader of host messages leaves deeper nesting and longer numbers to the parser
/// (18 digits cannot overflow a 64-bit integer).
inline constexpr int kQuickReaderDepthLimit = 32;
inline constexpr std::size_t kQuickReaderDigitLimit = 18;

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

/// Identity of our lines in the system log.
inline constexpr const char* kLogIdentity = "corvane-remote";

/// Subsystem and category of our lines in macOS's unified log, by which its reader filters.
inline constexpr const char* kUnifiedLogSubsystem = "com.corvane.remote";
inline constexpr const char* kUnifiedLogCategory = "plugin";

/// Where the system log's reader listens, on the platforms that reach it through a socket.
inline constexpr const char* kSystemLogSocketPath = "/dev/log";

/// A system log that is not there is looked for again at most this often.
inline constexpr int kSystemLogRetryMilliseconds = 1000;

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

/// On Windows, how long the handler of a console's close, log-off or shut-down waits for the
/// plugin to exit before it lets the system end the process: the system allows about 5 s.
inline constexpr int kConsoleEndWaitMilliseconds = 5000;

/// A system log that refused lines is offered the count of them this often until it takes it.
inline constexpr int kLogRefusalNoteMilliseconds = 100;

/// At exit, queued log lines are waited for until their writer has made no progress this long.
inline constexpr int kLogFlushMilliseconds = 500;

}  // namespace corvane
