#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "remote/CompanionOutage.h"

namespace {

using Change = CompanionOutage::Change;
using std::chrono::milliseconds;

// Down and Up are datagrams that went out, the NotSent pair are sends that failed. ReceiveDeaf
// changes only the test's own flag; the others call the outage.
enum class Event { Down, Up, DownNotSent, UpNotSent, Refused, Settle, ReceiveDeaf, Forget };

/// One thing that happens to the sender at `at` ms, and what must be decided for it.
struct Step {
    Event event;
    std::string context;  // unused for Refused and Settle
    // Milliseconds after the clock's epoch. Steps stand in the order they happen, and several may
    // share one time.
    int at;
    Change change;
    // The context of the key to alert. An empty string is a real key here, so no alert has to be
    // an empty optional instead.
    std::optional<std::string> alert;
};

const std::optional<std::string> kNone;

/// The outage and what the socket's receive still hears, as the plugin keeps them.
struct Sender {
    CompanionOutage outage;
    // Kept outside the outage and handed to Settle, so Forget leaves it as it is: a socket that
    // went deaf before a wake-up is still deaf after it.
    bool receiveHears = true;
};

CompanionOutage::Decision Apply(Sender& sender, const Step& step) {
    CompanionOutage& outage = sender.outage;
    const auto now = CompanionOutage::Clock::time_point() + milliseconds(step.at);
    switch (step.event) {
        case Event::Down:
            return outage.Sent(step.context, true, now);
        case Event::Up:
            return outage.Sent(step.context, false, now);
        case Event::DownNotSent:
            return outage.NotSent(step.context, true, now);
        case Event::UpNotSent:
            return outage.NotSent(step.context, false, now);
        case Event::Refused:
            // Refused takes no time and no context: the outage itself must work out which datagram
            // the refusal belongs to. The time in such a step only helps the reader.
            return outage.Refused();
        case Event::Settle:
            return outage.Settle(now, sender.receiveHears);
        case Event::ReceiveDeaf:
            sender.receiveHears = false;
            // Nothing is decided by this event or by Forget, so their steps expect the default
            // decision: no change and no alert.
            return {};
        case Event::Forget:
            outage.Forget();
            return {};
    }
    // Reached by no enumerator, but the compiler may not see that every case returns.
    return {};
}

// One Sender lives through the whole list. The expectations do not stop at a mismatch, so a wrong
// step can make later ones fail too: look at the first failure.
void Replay(const std::vector<Step>& steps) {
    Sender sender;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        // Counted from 0, as in the lists of steps.
        SCOPED_TRACE("step " + std::to_string(index));
        const CompanionOutage::Decision decision = Apply(sender, steps[index]);
        EXPECT_EQ(decision.change, steps[index].change);
        EXPECT_EQ(decision.alert, steps[index].alert);
    }
}

constexpr Event kDown = Event::Down;
constexpr Event kUp = Event::Up;
// A refusal reported by the system, not a send that failed: those steps spell out
// Event::DownNotSent or Event::UpNotSent.
constexpr Event kNo = Event::Refused;
constexpr Event kSettle = Event::Settle;
constexpr Change kSame = Change::None;

// The silence cases rest on a report time of 100 ms, counted from the first datagram after the
// last refusal. In the case of the companion coming back, b goes down at 10 and up at 11, so the
// outage is still on at 109 and ends at 110, not at 111.
TEST(CompanionOutage, DecisionsOverSequencesOfReports) {
    // Refusals are matched from the newest datagram back. After a and b each went down and up, the
    // first refusal takes b's release and alerts b, the second takes b's press and is silent, the
    // third and fourth do the same for a, and the fifth finds no datagram left.
    const struct {
        const char* name;
        // With a deaf receive, only a later send can find a refusal. The release of a at 1 is
        // therefore still undecided at 1000, until b is sent: that send met no refusal and a's
        // release is older than 100 ms, so the outage ends in the same millisecond.
        std::vector<Step> steps;
    } cases[] = {
        {"companion listens: nothing to say, ever",
         {{kDown, "a", 0, kSame, kNone},
          {kUp, "a", 1, kSame, kNone},
          {kSettle, "", 1000, kSame, kNone}}},
        {"refused press: one alert for down and up, one change",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {kUp, "a", 1, kSame, kNone},
          {kNo, "", 1, kSame, kNone}}},
        {"every refused press has its alert, the outage begins once",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {kUp, "a", 1, kSame, kNone},
          {kNo, "", 1, kSame, kNone},
          {kDown, "a", 2, kSame, kNone},
          {kNo, "", 2, kSame, "a"},
          {kUp, "a", 3, kSame, kNone},
          {kNo, "", 3, kSame, kNone},
          {kDown, "b", 4, kSame, kNone},
          {kNo, "", 4, kSame, "b"},
          {kUp, "b", 5, kSame, kNone},
          {kNo, "", 5, kSame, kNone}}},
        {"only the release refused: the press has its alert, once",
         {{kDown, "a", 0, kSame, kNone},
          {kUp, "a", 1, kSame, kNone},
          {kNo, "", 1, Change::Began, "a"},
          {kDown, "a", 2, kSame, kNone},
          {kNo, "", 2, kSame, "a"}}},
        {"a refusal found by a send belongs to the datagram before it",
         {{kDown, "k1", 0, kSame, kNone},
          {kUp, "k1", 1, kSame, kNone},
          {kNo, "", 1, Change::Began, "k1"},
          {kDown, "k2", 1, kSame, kNone},
          {kNo, "", 1, kSame, "k2"},
          {kUp, "k2", 1, kSame, kNone},
          {kNo, "", 1, kSame, kNone}}},
        {"refusals heard after a burst go to its latest datagrams, newest first",
         {{kDown, "a", 0, kSame, kNone},
          {kUp, "a", 0, kSame, kNone},
          {kDown, "b", 0, kSame, kNone},
          {kUp, "b", 0, kSame, kNone},
          {kNo, "", 1, Change::Began, "b"},
          {kNo, "", 1, kSame, kNone},
          {kNo, "", 1, kSame, "a"},
          {kNo, "", 1, kSame, kNone},
          {kNo, "", 1, kSame, kNone}}},
        {"a refusal before anything was sent is not ours",
         {{kNo, "", 0, kSame, kNone}, {kDown, "a", 0, kSame, kNone}}},
        {"keys held together keep their own alerts",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {kDown, "b", 1, kSame, kNone},
          {kNo, "", 1, kSame, "b"},
          {kUp, "a", 2, kSame, kNone},
          {kNo, "", 2, kSame, kNone},
          {kUp, "b", 3, kSame, kNone},
          {kNo, "", 3, kSame, kNone}}},
        {"a release without its press is a press of its own",
         {{kUp, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {kUp, "a", 1, kSame, kNone},
          {kNo, "", 1, kSame, "a"}}},
        {"empty context is a key like any other",
         {{kDown, "", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, ""},
          {kUp, "", 1, kSame, kNone},
          {kNo, "", 1, kSame, kNone}}},
        {"companion back: silence ends the outage once the report time has passed",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {kDown, "b", 10, kSame, kNone},
          {kUp, "b", 11, kSame, kNone},
          {kSettle, "", 109, kSame, kNone},
          {kSettle, "", 110, Change::Ended, kNone},
          {kSettle, "", 500, kSame, kNone},
          {kDown, "c", 600, kSame, kNone},
          {kNo, "", 600, Change::Began, "c"}}},
        {"a datagram sent before the last refusal does not end the outage",
         {{kDown, "a", 0, kSame, kNone},
          {kDown, "b", 1, kSame, kNone},
          {kNo, "", 1, Change::Began, "b"},
          {kSettle, "", 1000, kSame, kNone}}},
        {"a refusal within the report time keeps the outage on",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {kDown, "b", 10, kSame, kNone},
          {kNo, "", 50, kSame, "b"},
          {kSettle, "", 1000, kSame, kNone}}},
        {"a send that fails alerts its press once and says nothing of the companion",
         {{Event::DownNotSent, "a", 0, kSame, "a"},
          {kUp, "a", 1, kSame, kNone},
          {kNo, "", 1, Change::Began, kNone},
          {kDown, "b", 2, kSame, kNone},
          {Event::UpNotSent, "b", 3, kSame, "b"},
          {kNo, "", 3, kSame, kNone}}},
        {"a send that fails during an outage is no delivery",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {Event::DownNotSent, "big", 10, kSame, "big"},
          {Event::UpNotSent, "big", 11, kSame, kNone},
          {kSettle, "", 1000, kSame, kNone},
          {kDown, "c", 1000, kSame, kNone},
          {kSettle, "", 1100, Change::Ended, kNone}}},
        {"receive deaf: silence proves something only once a later send found no refusal",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {Event::ReceiveDeaf, "", 0, kSame, kNone},
          {kUp, "a", 1, kSame, kNone},
          {kSettle, "", 1000, kSame, kNone},
          {kDown, "b", 1000, kSame, kNone},
          {kSettle, "", 1000, Change::Ended, kNone}}},
        {"receive deaf: a refusal found by the next send still keeps the outage on",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {Event::ReceiveDeaf, "", 0, kSame, kNone},
          {kDown, "b", 10, kSame, kNone},
          {kNo, "", 20, kSame, "b"},
          {kDown, "c", 20, kSame, kNone},
          {kSettle, "", 1000, kSame, kNone}}},
        {"a failed send is not refused: the refusal goes to the datagram that went out",
         {{kDown, "a", 0, kSame, kNone},
          {Event::DownNotSent, "big", 0, kSame, "big"},
          {kNo, "", 1, Change::Began, "a"}}},
        {"after a wake-up the outage is forgotten, and a refusal is none of the sleep's",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {Event::Forget, "", 5, kSame, kNone},
          {kNo, "", 5, kSame, kNone},
          {kSettle, "", 1000, kSame, kNone},
          {kDown, "b", 1000, kSame, kNone},
          {kNo, "", 1000, Change::Began, "b"}}},
        {"after a wake-up a key held through the sleep has its alert again",
         {{kDown, "a", 0, kSame, kNone},
          {kNo, "", 0, Change::Began, "a"},
          {Event::Forget, "", 5, kSame, kNone},
          {kUp, "a", 10, kSame, kNone},
          {kNo, "", 10, Change::Began, "a"}}},
        {"after a wake-up the socket is still known to be deaf",
         {{Event::ReceiveDeaf, "", 0, kSame, kNone},
          {Event::Forget, "", 0, kSame, kNone},
          {kDown, "a", 10, kSame, kNone},
          {kNo, "", 10, Change::Began, "a"},
          {kDown, "b", 20, kSame, kNone},
          {kSettle, "", 1000, kSame, kNone},
          {kDown, "c", 1000, kSame, kNone},
          {kSettle, "", 1000, Change::Ended, kNone}}},
    };
    for (const auto& sequence : cases) {
        SCOPED_TRACE(sequence.name);
        // Each case starts with a fresh Sender, so their order does not matter.
        Replay(sequence.steps);
    }
}

// Linux answers refused datagrams from a budget; in a flood some get no answer, so a
// datagram sent in a flood proves nothing by its silence, while one sent after a pause does.
TEST(CompanionOutage, SilenceAfterAFloodIsNoDelivery) {
    std::vector<Step> steps = {{kDown, "first", 0, kSame, kNone},
                               {kNo, "", 0, Change::Began, "first"}};
    // Ten presses in each of the milliseconds 1 to 4: 40 datagrams within 50 ms, far more than the
    // 10 after which a refusal may go unreported.
    for (int index = 0; index < 40; ++index) {
        steps.push_back({kDown, "k" + std::to_string(index), 1 + index / 10, kSame, kNone});
    }
    // The newest datagram of the flood gets the one refusal; the 39 before it stay without an
    // answer.
    steps.push_back({kNo, "", 5, kSame, "k39"});
    // Sent 1 ms after the end of the flood and so still within its span: even at 2000 its silence
    // must not end the outage.
    steps.push_back({kDown, "tail", 5, kSame, kNone});
    steps.push_back({kSettle, "", 2000, kSame, kNone});
    // Almost two seconds after the flood, this datagram would have its refusal reported, so its
    // silence counts once 100 ms have passed: not yet at 2099, but at 2100.
    steps.push_back({kDown, "later", 2000, kSame, kNone});
    steps.push_back({kSettle, "", 2099, kSame, kNone});
    steps.push_back({kSettle, "", 2100, Change::Ended, kNone});
    Replay(steps);
}

TEST(CompanionOutage, ReleaseLongAfterItsPressKeepsThePressAlert) {
    std::vector<Step> steps = {{kDown, "held", 0, kSame, kNone},
                               {kNo, "", 0, Change::Began, "held"}};
    // Fifty presses and fifty releases of another key, each refused, put 100 datagrams between the
    // press of the held key and its release. Only the presses, at even indexes, expect an alert.
    for (int index = 0; index < 100; ++index) {
        steps.push_back({index % 2 == 0 ? kDown : kUp, "other", 1, kSame, kNone});
        steps.push_back(
            {kNo, "", 1, kSame, index % 2 == 0 ? std::optional<std::string>("other") : kNone});
    }
    // The press was alerted at 0, so the refusal of its release must add nothing, however many
    // datagrams came between.
    steps.push_back({kUp, "held", 2, kSame, kNone});
    steps.push_back({kNo, "", 2, kSame, kNone});
    // The release ended that hold: a new press of the same key is alerted again.
    steps.push_back({kDown, "held", 3, kSame, kNone});
    steps.push_back({kNo, "", 3, kSame, "held"});
    Replay(steps);
}

TEST(CompanionOutage, SettleTimeOnlyInAnOutageAndOnlyWhenSilenceCanProveSomething) {
    const auto at = [](int ms) { return CompanionOutage::Clock::time_point() + milliseconds(ms); };
    CompanionOutage outage;
    outage.Sent("a", true, at(0));
    EXPECT_EQ(outage.SettleTime(true), std::nullopt) << "not in an outage";
    EXPECT_EQ(outage.Refused().change, Change::Began);
    EXPECT_EQ(outage.SettleTime(true), std::nullopt) << "nothing sent since the refusal";
    outage.Sent("a", false, at(30));
    EXPECT_EQ(outage.SettleTime(true), at(130));
    EXPECT_EQ(outage.SettleTime(false), std::nullopt) << "no later send could have found it";
    outage.Sent("b", true, at(40));
    EXPECT_EQ(outage.SettleTime(true), at(130)) << "the first datagram after the refusal";
    EXPECT_EQ(outage.SettleTime(false), at(130)) << "the send of b found no refusal of a";
    EXPECT_EQ(outage.Settle(at(130), true).change, Change::Ended);
    EXPECT_EQ(outage.SettleTime(true), std::nullopt);
}

// The budget of replies is spent by datagrams sent less than its span before: one sent exactly
// the span before no longer counts, and one that could not be sent never did.
TEST(CompanionOutage, TheBudgetCountsOnlyDatagramsSentWithinItsSpan) {
    const auto at = [](int ms) { return CompanionOutage::Clock::time_point() + milliseconds(ms); };
    const struct {
        const char* name;
        int burstSent;     // sent at 0 ms, the last of them refused
        int burstNotSent;  // could not be sent, at 1 ms
        int lateAt;        // the datagram whose silence may prove the companion back
        std::optional<int> settleAt;
        std::optional<int> sentBefore = std::nullopt;  // one sent before the burst, at this time
    } cases[] = {
        {"eleven sent at 0, one at 50: the eleven are the span before it", 11, 0, 50, 150},
        {"eleven sent at 0, one at 49: twelve within the span", 11, 0, 49, std::nullopt},
        {"one sent and ten not sent, one at 2: two sent within the span", 1, 10, 2, 102},
        {"eleven sent, one at 2: twelve within the span", 11, 0, 2, std::nullopt},
        {"nine sent at 0, one at 2: ten within the span, the budget's own", 9, 0, 2, 102},
        {"ten sent at 0, one at 2: eleven within the span", 10, 0, 2, std::nullopt},
        {"twenty sent at 0, one at 50", 20, 0, 50, 150},
        {"one at -10, nine at 0, one at 40: the one at -10 the span before", 9, 0, 40, 140, -10},
        {"one at -9, nine at 0, one at 40: eleven within the span", 9, 0, 40, std::nullopt, -9},
        {"one at 100, nine at 0 (the clock went back), one at 60: the nine before the span", 9, 0,
         60, 160, 100},
        {"one at 100, nine at 0 (the clock went back), one at 40: eleven within the span", 9, 0, 40,
         std::nullopt, 100},
    };
    for (const auto& budget : cases) {
        SCOPED_TRACE(budget.name);
        CompanionOutage outage;
        if (budget.sentBefore) {
            outage.Sent("before", true, at(*budget.sentBefore));
        }
        for (int index = 0; index < budget.burstSent; ++index) {
            outage.Sent("k" + std::to_string(index), true, at(0));
        }
        ASSERT_EQ(outage.Refused().change, Change::Began);
        for (int index = 0; index < budget.burstNotSent; ++index) {
            outage.NotSent("n" + std::to_string(index), true, at(1));
        }
        outage.Sent("late", true, at(budget.lateAt));
        const auto expected = budget.settleAt ? std::optional(at(*budget.settleAt)) : std::nullopt;
        EXPECT_EQ(outage.SettleTime(true), expected);
    }
}

// A host that presses ever new keys and never releases them during an outage: what is
// remembered of held keys stays within a bound, whether the keys are many or long. A key
// remembered is released without a second alert; the release of one forgotten is a press of
// its own, alerted when refused.
TEST(CompanionOutage, KeysHeldDuringAnOutageAreRememberedWithinABound) {
    const struct {
        const char* name;
        std::size_t contextLength;
        int remembered;
    } cases[] = {
        {"20,000 short keys", 8, 64},
        {"20,000 keys of 1,000 bytes", 1000, 16},
        {"20,000 keys longer than all that is kept", 20000, 0},
    };
    const auto at = CompanionOutage::Clock::time_point();
    for (const auto& flood : cases) {
        SCOPED_TRACE(flood.name);
        CompanionOutage outage;
        std::vector<std::string> contexts;
        for (int key = 0; key < 20000; ++key) {
            std::string context = std::to_string(key);
            context.resize(flood.contextLength, 'k');
            outage.Sent(context, true, at);
            ASSERT_EQ(outage.Refused().alert, context) << "every press has its alert";
            contexts.push_back(std::move(context));
        }
        // Datagrams that went through push the presses out of the ring of datagrams: from
        // then on a key is known only as held, or not at all.
        for (int filler = 0; filler < 70; ++filler) {
            outage.Sent("filler", filler % 2 == 0, at);
        }
        int remembered = 0;
        for (const std::string& context : contexts) {
            outage.Sent(context, false, at);
            const auto decision = outage.Refused();
            if (!decision.alert) {
                ++remembered;
            } else {
                ASSERT_EQ(decision.alert, context) << "a forgotten key's release is its press";
            }
        }
        EXPECT_EQ(remembered, flood.remembered);
    }
}

// The keys held most recently are the ones still remembered: their release is no new press,
// while the release of one held longest ago, forgotten, counts as a press of its own.
TEST(CompanionOutage, ReleaseOfARecentlyHeldKeyKeepsItsAlertAfterAFlood) {
    std::vector<Step> steps;
    // With 64 held keys remembered, k136 to k199 are still known after this loop and k0 to k135
    // are forgotten.
    for (int key = 0; key < 200; ++key) {
        const std::string context = "k" + std::to_string(key);
        steps.push_back({kDown, context, 0, kSame, kNone});
        steps.push_back({kNo, "", 0, key == 0 ? Change::Began : kSame, context});
    }
    // Datagrams that went through push the presses out of the ring of datagrams: from then on
    // a key is known only as held, or not at all.
    for (int filler = 0; filler < 70; ++filler) {
        // Seventy datagrams are more than the 64 that are remembered. None of them is refused, so
        // the filler key is not alerted and takes no place among the alerted held keys.
        steps.push_back({filler % 2 == 0 ? kDown : kUp, "filler", 1, kSame, kNone});
    }
    // Still known as held and alerted, so its refused release is silent.
    steps.push_back({kUp, "k199", 1, kSame, kNone});
    steps.push_back({kNo, "", 1, kSame, kNone});
    // No longer known, so its release counts as a new press and gets an alert. The outage never
    // ended, hence no change.
    steps.push_back({kUp, "k0", 1, kSame, kNone});
    steps.push_back({kNo, "", 1, kSame, "k0"});
    Replay(steps);
}

// A host that presses ever new keys of long contexts during an outage: what is remembered of
// recent datagrams and held keys stays within a bound, and a press still gets its alert while
// its context can be kept.
TEST(CompanionOutage, ContextsOfRecentDatagramsAreRememberedWithinABound) {
    const struct {
        const char* name;
        std::size_t contextLength;
        int keys;
        std::size_t mostBytes;
        bool alerted;
    } cases[] = {
        {"short keys: all 64 datagrams and 64 held keys", 8, 1000, 1024, true},
        {"keys of 1,000 bytes: 17 datagrams and 16 held keys", 1000, 1000, 33000, true},
        {"keys of 100,000 bytes: the newest datagram alone", 100000, 100, 100000, true},
        {"keys of 1,000,000 bytes: the newest datagram alone", 1000000, 100, 1000000, true},
        {"keys of 2,000,000 bytes: none, and no key to alert", 2000000, 20, 0, false},
    };
    for (const auto& flood : cases) {
        SCOPED_TRACE(flood.name);
        CompanionOutage outage;
        std::size_t most = 0;
        for (int key = 0; key < flood.keys; ++key) {
            std::string context = std::to_string(key);
            context.resize(flood.contextLength, 'k');
            outage.Sent(context, true, CompanionOutage::Clock::time_point());
            most = std::max(most, outage.ContextBytesForTests());
            const auto decision = outage.Refused();
            ASSERT_EQ(decision.alert.has_value(), flood.alerted) << "key " << key;
            if (decision.alert) {
                ASSERT_TRUE(*decision.alert == context) << "the alert names the key pressed";
            }
            most = std::max(most, outage.ContextBytesForTests());
        }
        EXPECT_EQ(most, flood.mostBytes);
    }
}

// A press whose context was cut names no key, but still owns its release: the release, which
// carries the context again, gets the alert, and the release of a press alerted before is no
// second press.
TEST(CompanionOutage, PressWhoseContextWasCutKeepsItsRelease) {
    const std::string first(20000, 'a');  // longer than the contexts kept besides the newest
    const std::string second(20000, 'b');
    // Sending the second key cuts the context of the first. The first refusal goes to the second
    // key and alerts it; the next goes to the first press, which has no name left, so it is
    // silent. The first key's release brings the context back and gets the alert still owed, while
    // the second key's release gets none. The last press of the second key is a new one and is
    // alerted again.
    Replay({{kDown, first, 0, kSame, kNone},
            {kDown, second, 0, kSame, kNone},
            {kNo, "", 0, Change::Began, second},
            {kNo, "", 0, kSame, kNone},
            {kUp, first, 1, kSame, kNone},
            {kNo, "", 1, kSame, first},
            {kUp, second, 2, kSame, kNone},
            {kNo, "", 2, kSame, kNone},
            {kDown, second, 3, kSame, kNone},
            {kNo, "", 3, kSame, second}});
}

}  // namespace
