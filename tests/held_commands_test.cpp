#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "connection/HeldCommands.h"
#include "support/HeapTakes.h"

namespace {

struct Held {
    const char* key;
    const char* text;
};

std::vector<std::string> Texts(HeldCommands& held) {
    std::vector<std::string> texts;
    held.TakeEach([&texts](const HeldCommands::Held& taken) { texts.push_back(taken.text); });
    return texts;
}

struct Case {
    const char* name;
    std::vector<Held> held;
    std::vector<std::string> taken;
};

// A command of a key takes the place of the one held for it, keeping its place in the order;
// commands without a key are never replaced.
TEST(HeldCommands, ANewerCommandOfAKeyTakesThePlaceOfTheOneHeld) {
    const Case cases[] = {
        {"nothing held", {}, {}},
        {"keys of their own keep their order",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         {"1", "2", "3"}},
        {"a newer one in the older one's place",
         {{"a", "a1"}, {"b", "b1"}, {"a", "a2"}, {"a", "a3"}},
         {"a3", "b1"}},
        {"no key: never replaced, never replacing",
         {{"", "x"}, {"a", "a1"}, {"", "x"}, {"a", "a2"}},
         {"x", "a2", "x"}},
        {"one held, replaced", {{"a", "a1"}, {"a", "a2"}}, {"a2"}},
        {"replaced while alone, then among others",
         {{"a", "a1"}, {"a", "a2"}, {"b", "b1"}, {"a", "a3"}, {"b", "b2"}},
         {"a3", "b2"}},
        {"one without a key first, then keys", {{"", "x"}, {"a", "a1"}, {"a", "a2"}}, {"x", "a2"}},
        {"a longer or a shorter text",
         {{"a", "short"}, {"a", "a much longer text"}, {"b", "b"}, {"a", ""}},
         {"", "b"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        HeldCommands held;
        for (const Held& command : test.held) {
            held.Hold(command.key, command.text);
        }
        std::size_t bytes = 0;
        for (const std::string& text : test.taken) {
            bytes += text.size();
        }
        EXPECT_EQ(held.Count(), test.taken.size());
        EXPECT_EQ(held.Bytes(), bytes);
        EXPECT_EQ(held.Empty(), test.taken.empty());
        EXPECT_EQ(Texts(held), test.taken);
        EXPECT_TRUE(held.Empty());
        EXPECT_EQ(held.Bytes(), 0U);
        // Taken, a key replaces nothing any more.
        held.Hold("a", "after");
        EXPECT_EQ(Texts(held), std::vector<std::string>{"after"});
    }
}

// A command held after others were taken takes the place of one of them: a key alerted press
// after press takes nothing from the heap for it. Texts short enough to live in their strings.
TEST(HeldCommands, ACommandHeldAfterOthersWereTakenTakesOneOfTheirPlaces) {
    HeldCommands held;
    held.Hold("a", "a1");
    EXPECT_EQ(Texts(held), std::vector<std::string>{"a1"});
    for (const char* key : {"a", "b", ""}) {
        SCOPED_TRACE(key);
        std::string heldKey = key;
        std::string text = std::string(key) + "2";
        const std::size_t before = HeapTakes();
        held.Hold(std::move(heldKey), std::move(text));
        EXPECT_EQ(HeapTakes() - before, 0U);
        EXPECT_EQ(held.Bytes(), std::string(key).size() + 1);
        EXPECT_EQ(Texts(held), std::vector<std::string>{std::string(key) + "2"});
    }
}

// A burst's places are not kept beyond the bound once taken: the burst after it takes from the
// heap again all but the places kept.
TEST(HeldCommands, KeepsNoMorePlacesThanItsBoundAfterABurst) {
    constexpr std::size_t kBurst = 1000;
    HeldCommands held;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = HeapTakes();
        for (std::size_t index = 0; index < kBurst; ++index) {
            held.Hold("", "x");
        }
        const std::size_t taken = HeapTakes() - before;
        EXPECT_EQ(taken, round == 0 ? kBurst : kBurst - HeldCommands::kSpareKept);
        std::size_t handed = 0;
        held.TakeEach([&](const HeldCommands::Held&) { ++handed; });
        EXPECT_EQ(handed, kBurst);
    }
}

}  // namespace
