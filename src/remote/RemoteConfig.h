#pragma once

#include <cstddef>
#include <cstdint>

// The remote's constants: where the companion listens and how its refusals are judged.
namespace corvane {

/// Where the companion application listens for the key datagrams.
inline constexpr const char* kCompanionAddress = "127.0.0.1";
inline constexpr std::uint16_t kCompanionPort = 32132;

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
/// alerted. Some 550 key events fit: 235 bytes each with a plugin's action and a 32-byte context.
inline constexpr std::size_t kSendQueueLimit = std::size_t{128} * 1024;
inline constexpr std::size_t kQueuedDatagramCost = 128;

/// Once the connection has ended, the key datagrams still waiting get this long to go out
/// before the process exits; what is left then is dropped and counted.
inline constexpr int kSendQueueExitMilliseconds = 500;

/// The longest action remembered as needing no escapes, and the most memory the datagram text
/// keeps for the next key event: actions are some tens of bytes.
inline constexpr std::size_t kKeptDatagramBytes = 256;

}  // namespace corvane
