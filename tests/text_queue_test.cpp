#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "devkit/TextQueue.h"

namespace {

using std::chrono::milliseconds;

TEST(TextQueue, PeekLeavesTheTextsForPop) {
    TextQueue queue;
    EXPECT_EQ(queue.Peek(0, milliseconds(0)), std::nullopt);
    queue.Push("first");
    queue.Push("second");
    EXPECT_EQ(queue.Peek(1, milliseconds(0)), "second");
    EXPECT_EQ(queue.Peek(0, milliseconds(0)), "first");
    EXPECT_EQ(queue.Peek(2, milliseconds(0)), std::nullopt);
    EXPECT_EQ(queue.Pop(milliseconds(0)), "first");
    EXPECT_EQ(queue.Peek(0, milliseconds(0)), "second");
    EXPECT_EQ(queue.Pop(milliseconds(0)), "second");
    EXPECT_EQ(queue.Pop(milliseconds(0)), std::nullopt);
}

}  // namespace
