#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "remote/RemoteConfig.h"

/// Decides, from what the system reports about the key events' datagrams, which key gets an
/// alert and when the companion stops and starts listening again: one alert per press (its down
/// and up together) whose datagram was refused or could not be sent, on that press's key, and
/// one change of state per outage. Knows nothing of sockets: times come in as arguments.
///
/// A refusal belongs to the latest datagram sent that has no report yet: the system reports
/// refusals in the order of their datagrams, on loopback before the next datagram goes out or
/// with its send. No report is not proof of a delivery: it ends an outage only for a datagram
/// sent after the last refusal, once the report time has passed, and when the system could
/// have reported it (see Credible and the hearing rule in SettleTime). It holds only what it
/// believes about the companion (what the socket still hears comes in as an argument), so a
/// fresh object forgets all of it.
class CompanionOutage {
public:
    using Clock = std::chrono::steady_clock;

    /// Where the outage stands after an event.
    enum class Change { None, Began, Ended };

    struct Decision {
        Change change = Change::None;
        /// The key to show the alert on, if any: a view of the outage's own copy, valid until
        /// its next call.
        std::optional<std::string_view> alert;
    };

    /// The datagram of a press (`keyDown`) or release of the key `context` went out at `now`.
    Decision Sent(const std::string& context, bool keyDown, Clock::time_point now);

    /// The datagram of a press or release of `context` could not be sent at all: its press gets
    /// the alert; whether the companion listens is not known from it.
    Decision NotSent(const std::string& context, bool keyDown, Clock::time_point now);

    /// The system reported that the companion refused one of the datagrams sent.
    Decision Refused();

    /// True from the refusal that began an outage until Settle ends it.
    bool Active() const { return mActive; }

    /// Forgets every datagram and refusal so far, and the outage with them: after the system
    /// slept, they say nothing about whether the companion listens now.
    void Forget();

    /// Ends the outage if, by `now`, a datagram sent during it has proved delivered.
    /// `receiveHears` is false once the socket's receive reports no refusal: then only a send
    /// finds one, and a datagram's silence counts only when a later send found none.
    Decision Settle(Clock::time_point now, bool receiveHears);

    /// When Settle can end the outage without a further event; none when not in an outage or
    /// when no datagram sent so far can prove the companion back.
    std::optional<Clock::time_point> SettleTime(bool receiveHears) const;

    /// Bytes of contexts remembered, of datagrams and of held keys: at most kNewestContextBytes
    /// for the newest datagram, kKeptContextBytes for the others and kHeldContextBytes. For the
    /// tests of that bound alone: memory shows in no decision.
    std::size_t ContextBytesForTests() const;

private:
    /// One datagram, sent or not, for as long as a report may still come for it.
    struct Entry {
        std::uint64_t sequence = 0;
        std::string context;  ///< the key, while whole
        bool whole = false;
        std::size_t length = 0;  ///< the context's length and hash: the key once it is cut
        std::size_t digest = 0;
        bool keyDown = false;
        bool sent = false;
        bool reported = false;
        bool alerted = false;  ///< its press has had its alert
        std::uint64_t press = 0;
        /// The sequence of the press's first datagram, or 0 when it may be older than the kept.
        std::uint64_t pressFirst = 0;
        Clock::time_point sentAt;
    };
    /// More datagrams than a burst of host messages sends before the loop hears a refusal.
    static constexpr std::size_t kKept = 64;
    /// More keys than anyone holds down at once; beyond it the longest held is forgotten, and
    /// its release counts as a press of its own.
    static constexpr std::size_t kHeldKept = 64;
    /// Beyond this many bytes of contexts, held keys are forgotten the same way.
    static constexpr std::size_t kHeldContextBytes = std::size_t{16} * 1024;

    /// Contexts kept whole besides the newest datagram's; beyond it the oldest are cut to their
    /// length and hash, which still pair a release with its press but name no key to alert.
    static constexpr std::size_t kKeptContextBytes = std::size_t{16} * 1024;
    /// The newest datagram's context is kept whole up to this, for the refusal heard after it;
    /// a longer one is cut at once.
    static constexpr std::size_t kNewestContextBytes = std::size_t{1024} * 1024;

    std::array<Entry, kKept> mEntries;
    std::uint64_t mNextSequence = 1;
    std::uint64_t mPresses = 0;
    std::uint64_t mLastSentSequence = 0;
    std::uint64_t mLastRefusedSequence = 0;
    /// More than the budget's sends and one beyond it, a power of two for the ring's index.
    static constexpr std::size_t kLatestSends = 16;
    static_assert(kLatestSends > corvane::kRefusalBudgetSends, "the ring holds one beyond");
    /// The sequences of the latest sends, by their count modulo kLatestSends.
    std::array<std::uint64_t, kLatestSends> mLatestSends{};
    std::uint64_t mSends = 0;
    /// The times of the entries from this sequence on go forward, up to the newest.
    std::uint64_t mForwardSince = 1;
    /// Entries before this one have their contexts cut.
    std::uint64_t mOldestWhole = 1;
    std::size_t mKeptContextBytes = 0;  ///< of whole contexts in mEntries
    /// Keys held down whose press has had its alert, by press, for a release that comes after
    /// the press's entry is gone; kHeldKept of them and kHeldContextBytes of contexts at most.
    std::map<std::string, std::uint64_t> mAlertedHeld;
    std::size_t mHeldContextBytes = 0;
    /// The node of the last key released, with its memory, for the next key held (a short
    /// context's only).
    std::map<std::string, std::uint64_t>::node_type mSpareHeld;
    bool mActive = false;

    Entry& Record(const std::string& context, bool keyDown, bool sent, Clock::time_point now);
    /// The newest entry with this sequence number or none when it is gone or not yet used.
    const Entry* Find(std::uint64_t sequence) const;
    Entry* Find(std::uint64_t sequence);
    std::uint64_t OldestKept() const;
    /// Keeps only the length and hash of the context of `entry`.
    void Cut(Entry& entry);
    /// Gives the press of `entry` its alert unless it had one or the context of `entry` is cut.
    void Alert(const Entry& entry, Decision& decision);
    /// Remembers that the key `context`, still down, had the alert of `press`.
    void Hold(const std::string& context, std::uint64_t press);
    void Release(std::map<std::string, std::uint64_t>::iterator held);
    /// True when the system could have reported a refusal of `entry`: the plugin had not sent
    /// so many datagrams just before it that the system's budget of replies may have run out.
    bool Credible(const Entry& entry) const;
    /// True when the silence of `entry` may count as its delivery.
    bool Proves(const Entry& entry, bool receiveHears) const;
};
