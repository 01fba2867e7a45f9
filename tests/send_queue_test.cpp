/*
 * Checks a send queue bounded in bytes: what it accepts, the order it gives datagrams back, and
 * how it reports the ones it refused. Tests fill the queue through Key and empty it with Drain or
 * Clear. The order matters, because the count of drops is handed out only once nothing waits, and
 * reading it resets it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/SendQueue.h"

namespace {

// The default context adds 3 bytes, so with the tests' overhead of 10 a one-letter text costs 14.
SendQueue::Datagram Key(const std::string& text, const std::string& context = "ctx") {
    return {text, context, true};
}

// Leaves the queue empty, which TakeDropped needs before it reports a count.
std::vector<std::string> Drain(SendQueue& queue) {
    std::vector<std::string> texts;
    while (!queue.Empty()) {
        texts.push_back(queue.Front().text);
        queue.Pop();
    }
    return texts;
}

// Each datagram costs its text, its context and 10 bytes here: 100 bytes hold 4 of "123456".
TEST(SendQueue, KeepsOrderWithinItsBoundAndCountsWhatItDrops) {
    SendQueue queue(100, 10);
    EXPECT_TRUE(queue.Empty());
    for (const char* text : {"first1", "secnd2", "third3", "forth4"}) {
        EXPECT_TRUE(queue.Push(Key(text, "ctxctx"))) << text;
    }
    // 88 bytes wait already, and another 22 would make 110.
    EXPECT_FALSE(queue.Push(Key("fifth5", "ctxctx")));
    EXPECT_FALSE(queue.Push(Key("sixth6", "ctxctx")));
    EXPECT_TRUE(queue.Push(Key("", ""))) << "a smaller one still fits: 88 + 10";
    EXPECT_EQ(queue.TakeDropped(), 0u) << "the episode goes on while datagrams wait";
    EXPECT_EQ(queue.Front().context, "ctxctx");
    queue.Pop();
    // The pop gave back 22 of the 98 bytes, so this one brings the total to 98 again.
    EXPECT_TRUE(queue.Push(Key("after1", "ctxctx"))) << "room again";
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"secnd2", "third3", "forth4", "", "after1"}));
    EXPECT_EQ(queue.TakeDropped(), 2u);
    EXPECT_EQ(queue.TakeDropped(), 0u) << "counted once";
}

TEST(SendQueue, AnEmptyQueueTakesADatagramLargerThanItsBound) {
    SendQueue queue(100, 10);
    // Costs 513 bytes against a bound of 100, and is accepted only because nothing else waits.
    EXPECT_TRUE(queue.Push(Key(std::string(500, 'x'))));
    EXPECT_FALSE(queue.Push(Key("a")));
    EXPECT_EQ(Drain(queue).size(), 1u);
    EXPECT_TRUE(queue.Push(Key("a")));
    EXPECT_TRUE(queue.Push(Key("b")));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"a", "b"}));
    // The drop is still reported after later pushes succeeded, since nobody had taken the count.
    EXPECT_EQ(queue.TakeDropped(), 1u);
}

TEST(SendQueue, TellsWhenTheFrontDatagramHadToWaitBefore) {
    SendQueue queue(100, 10);
    queue.Push(Key("a"));
    queue.Push(Key("b"));
    // The call returns whether the front was noted before and notes it now, so only the first call
    // for a front is false.
    EXPECT_FALSE(queue.NoteFrontWaited());
    EXPECT_TRUE(queue.NoteFrontWaited());
    EXPECT_TRUE(queue.NoteFrontWaited());
    queue.Pop();
    EXPECT_FALSE(queue.NoteFrontWaited()) << "a new front";
}

// What still waits at the end is given up and counted with the episode's earlier drops; the
// queue's bound is whole again.
TEST(SendQueue, ClearingCountsWhatWaitedWithTheEpisodesDrops) {
    SendQueue queue(100, 10);
    for (const char* text : {"first1", "secnd2", "third3", "forth4", "fifth5"}) {
        queue.Push(Key(text, "ctxctx"));
    }
    queue.NoteFrontWaited();
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.TakeDropped(), 5u) << "4 waiting and 1 beyond the bound";
    EXPECT_FALSE(queue.NoteFrontWaited()) << "nothing had waited";
    // Each costs 18 bytes, 72 together; were the cleared 88 still counted, the first would already
    // make 106.
    for (const char* text : {"a1", "b2", "c3", "d4"}) {
        EXPECT_TRUE(queue.Push(Key(text, "ctxctx"))) << text;
    }
}

}  // namespace
