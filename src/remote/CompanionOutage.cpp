#include "remote/CompanionOutage.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "remote/RemoteConfig.h"

namespace {

constexpr std::chrono::milliseconds kReportTime(corvane::kRefusalReportMilliseconds);
constexpr std::chrono::milliseconds kBudgetSpan(corvane::kRefusalBudgetMilliseconds);

}  // namespace

CompanionOutage::Decision CompanionOutage::Sent(const std::string& context, bool keyDown,
                                                Clock::time_point now) {
    mLastSentSequence = Record(context, keyDown, true, now).sequence;
    return {};
}

CompanionOutage::Decision CompanionOutage::NotSent(const std::string& context, bool keyDown,
                                                   Clock::time_point now) {
    Decision decision;
    Alert(Record(context, keyDown, false, now), decision);
    return decision;
}

CompanionOutage::Decision CompanionOutage::Refused() {
    Entry* refused = nullptr;
    for (std::uint64_t sequence = mNextSequence - 1; sequence >= OldestKept(); --sequence) {
        Entry* entry = Find(sequence);
        if (entry->sent && !entry->reported) {
            refused = entry;
            break;
        }
    }
    if (refused == nullptr) {
        return {};  // nothing sent that could be refused: the report is not about one of ours
    }
    refused->reported = true;
    mLastRefusedSequence = std::max(mLastRefusedSequence, refused->sequence);
    Decision decision;
    if (!mActive) {
        mActive = true;
        decision.change = Change::Began;
    }
    Alert(*refused, decision);
    return decision;
}

void CompanionOutage::Forget() {
    *this = CompanionOutage();
}

CompanionOutage::Decision CompanionOutage::Settle(Clock::time_point now, bool receiveHears) {
    const std::optional<Clock::time_point> end = SettleTime(receiveHears);
    if (!end || *end > now) {
        return {};
    }
    mActive = false;
    return {Change::Ended, std::nullopt};
}

std::optional<CompanionOutage::Clock::time_point> CompanionOutage::SettleTime(
    bool receiveHears) const {
    if (!mActive) {
        return std::nullopt;
    }
    // Only a datagram sent after the last refusal tells that the companion is back. Its silence
    // counts where a refusal would have been heard: by the receive, or else by a later send.
    const std::uint64_t first = std::max(mLastRefusedSequence + 1, OldestKept());
    for (std::uint64_t sequence = first; sequence < mNextSequence; ++sequence) {
        const Entry& entry = *Find(sequence);
        if (Proves(entry, receiveHears)) {
            return entry.sentAt + kReportTime;
        }
    }
    return std::nullopt;
}

CompanionOutage::Entry& CompanionOutage::Record(const std::string& context, bool keyDown, bool sent,
                                                Clock::time_point now) {
    std::uint64_t press = 0;
    std::uint64_t pressFirst = 0;
    bool alerted = false;
    if (!keyDown) {
        // A release belongs to the press of the same key before it, if that is still open.
        std::optional<std::size_t> digest;
        const auto sameKey = [&](const Entry& earlier) {
            if (earlier.length != context.size()) {
                return false;
            }
            if (earlier.whole) {
                return earlier.context == context;
            }
            if (!digest) {
                digest = std::hash<std::string>()(context);
            }
            return earlier.digest == *digest;
        };
        for (std::uint64_t sequence = mNextSequence - 1; sequence >= OldestKept(); --sequence) {
            const Entry& earlier = *Find(sequence);
            if (sameKey(earlier)) {
                if (earlier.keyDown) {
                    press = earlier.press;
                    pressFirst = earlier.pressFirst;
                    alerted = earlier.alerted;
                }
                break;
            }
        }
    }
    if (!mAlertedHeld.empty()) {
        const auto held = mAlertedHeld.find(context);
        if (held != mAlertedHeld.end()) {
            if (!keyDown && press == 0) {
                press = held->second;
                alerted = true;
            }
            Release(held);  // a new press, or the release of the held one
        }
    }
    Entry& entry = mEntries[mNextSequence % kKept];
    if (entry.whole) {
        mKeptContextBytes -= entry.context.size();
    }
    if (entry.context.capacity() > kKeptContextBytes / kKept) {
        std::string().swap(entry.context);  // a long context's buffer is not kept for the next
    }
    entry.sequence = mNextSequence++;
    entry.length = context.size();
    entry.whole = context.size() <= kNewestContextBytes;
    if (entry.whole) {
        entry.context = context;
        mKeptContextBytes += context.size();
    } else {
        entry.context.clear();
        entry.digest = std::hash<std::string>()(context);
    }
    mOldestWhole = std::max(mOldestWhole, OldestKept());
    while (mKeptContextBytes - entry.context.size() > kKeptContextBytes) {
        Cut(*Find(mOldestWhole++));
    }
    entry.keyDown = keyDown;
    entry.sent = sent;
    entry.reported = false;
    entry.alerted = alerted;
    entry.press = press != 0 ? press : ++mPresses;
    entry.pressFirst = press != 0 ? pressFirst : entry.sequence;
    if (entry.sequence > 1 && now < mEntries[(entry.sequence - 1) % kKept].sentAt) {
        mForwardSince = entry.sequence;  // the one before is kept: the ring holds more than one
    }
    entry.sentAt = now;
    if (sent) {
        mLatestSends[mSends++ % kLatestSends] = entry.sequence;
    }
    return entry;
}

void CompanionOutage::Cut(Entry& entry) {
    if (!entry.whole) {
        return;
    }
    entry.whole = false;
    entry.digest = std::hash<std::string>()(entry.context);
    mKeptContextBytes -= entry.context.size();
    std::string().swap(entry.context);  // clear() would keep the buffer
}

std::size_t CompanionOutage::ContextBytesForTests() const {
    std::size_t bytes = mHeldContextBytes;
    for (std::uint64_t sequence = OldestKept(); sequence < mNextSequence; ++sequence) {
        bytes += Find(sequence)->context.size();
    }
    return bytes;
}

const CompanionOutage::Entry* CompanionOutage::Find(std::uint64_t sequence) const {
    if (sequence < OldestKept() || sequence >= mNextSequence) {
        return nullptr;
    }
    return &mEntries[sequence % kKept];
}

CompanionOutage::Entry* CompanionOutage::Find(std::uint64_t sequence) {
    return const_cast<Entry*>(static_cast<const CompanionOutage*>(this)->Find(sequence));
}

std::uint64_t CompanionOutage::OldestKept() const {
    return mNextSequence > kKept ? mNextSequence - kKept : 1;
}

void CompanionOutage::Alert(const Entry& entry, Decision& decision) {
    if (entry.alerted || !entry.whole) {
        return;  // a cut context names no key; a later datagram of the press may have it
    }
    decision.alert = entry.context;
    bool held = entry.keyDown;
    // No datagram of the press came before its first.
    const std::uint64_t first = std::max(OldestKept(), entry.pressFirst);
    for (std::uint64_t sequence = first; sequence < mNextSequence; ++sequence) {
        Entry& other = *Find(sequence);
        if (other.press == entry.press) {
            other.alerted = true;
            held = other.keyDown;  // the last one of the press says whether it is still down
        }
    }
    if (held) {
        Hold(entry.context, entry.press);
    }
}

void CompanionOutage::Hold(const std::string& context, std::uint64_t press) {
    const auto known = mAlertedHeld.find(context);
    if (known != mAlertedHeld.end()) {
        known->second = press;
        return;
    }
    if (context.size() > kHeldContextBytes) {
        return;  // its release will count as a press of its own
    }
    // Keys held longest were pressed first: their press numbers are the lowest.
    while (mAlertedHeld.size() >= kHeldKept ||
           mHeldContextBytes + context.size() > kHeldContextBytes) {
        Release(std::min_element(
            mAlertedHeld.begin(), mAlertedHeld.end(),
            [](const auto& one, const auto& other) { return one.second < other.second; }));
    }
    if (mSpareHeld.empty()) {
        mAlertedHeld.emplace(context, press);
    } else {
        mSpareHeld.key() = context;
        mSpareHeld.mapped() = press;
        mAlertedHeld.insert(std::move(mSpareHeld));
    }
    mHeldContextBytes += context.size();
}

void CompanionOutage::Release(std::map<std::string, std::uint64_t>::iterator held) {
    mHeldContextBytes -= held->first.size();
    if (held->first.capacity() > kKeptContextBytes / kKept) {
        mAlertedHeld.erase(held);  // a long context's memory is not kept for the next
        return;
    }
    mSpareHeld = mAlertedHeld.extract(held);
}

bool CompanionOutage::Proves(const Entry& entry, bool receiveHears) const {
    return entry.sent && !entry.reported && Credible(entry) &&
           (receiveHears || entry.sequence < mLastSentSequence);
}

bool CompanionOutage::Credible(const Entry& entry) const {
    // The sends that may have used the budget before this one must all still be kept.
    if (entry.sequence >= corvane::kRefusalBudgetSends &&
        entry.sequence - corvane::kRefusalBudgetSends + 1 < OldestKept()) {
        return false;
    }
    const Clock::time_point spanStart = entry.sentAt - kBudgetSpan;
    const std::uint64_t oldest = OldestKept();
    // Asked after every send during an outage, of the newest send: the send one beyond the
    // budget is known. Gone, or never made, the budget cannot have run out; where the times
    // went forward since it, its own time tells whether all the sends up to `entry` are within
    // the span.
    if (entry.sequence == mLastSentSequence) {
        if (mSends <= corvane::kRefusalBudgetSends) {
            return true;
        }
        const std::uint64_t overBudget =
            mLatestSends[(mSends - 1 - corvane::kRefusalBudgetSends) % kLatestSends];
        if (overBudget < oldest) {
            return true;
        }
        if (overBudget >= mForwardSince) {
            return mEntries[overBudget % kKept].sentAt <= spanStart;
        }
    }
    // An older send, or times that went back: walked, the kept entries indexed directly.
    std::size_t recent = 0;
    for (std::uint64_t sequence = entry.sequence; sequence >= oldest; --sequence) {
        const Entry& earlier = mEntries[sequence % kKept];
        if (earlier.sentAt <= spanStart) {
            break;
        }
        if (earlier.sent && ++recent > corvane::kRefusalBudgetSends) {
            return false;
        }
    }
    return true;
}
