#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

/// Texts handed from one thread to another, taken in order with a bounded wait, holding at most
/// a given number of bytes: a text that would go beyond is not kept, and counted.
class TextQueue {
public:
    /// What each text counts on top of its bytes: its string and its place in the queue.
    static constexpr std::size_t kTextCost = 64;

    /// A text taken, with how many texts were not kept just before it.
    struct Taken {
        std::string text;
        std::size_t droppedBefore = 0;
    };

    /// Keeps at most `byteLimit` bytes (each text counting kTextCost more).
    explicit TextQueue(std::size_t byteLimit = std::numeric_limits<std::size_t>::max());

    /// Adds `text` at the end and wakes a waiting taker; false when it was not kept.
    bool Push(std::string text);

    /// The oldest text, or nothing when none comes within `limit`.
    std::optional<std::string> Pop(std::chrono::milliseconds limit);

    /// The same, with the count of texts not kept before it.
    std::optional<Taken> Take(std::chrono::milliseconds limit);

    /// How many texts were not kept, in all.
    std::size_t NotKept() const;

    /// A copy of the text at `index` (0: the oldest), left in place, or nothing when there are
    /// not that many within `limit`.
    std::optional<std::string> Peek(std::size_t index, std::chrono::milliseconds limit);

private:
    const std::size_t mByteLimit;
    mutable std::mutex mMutex;
    std::condition_variable mPushed;
    std::deque<Taken> mTexts;
    std::size_t mBytes = 0;
    std::size_t mDropped = 0;  ///< not kept since the last text kept
    std::size_t mNotKept = 0;  ///< not kept, in all
};
