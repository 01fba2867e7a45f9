#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

/// Texts handed from one thread to another, taken in order with a bounded wait.
class TextQueue {
public:
    /// Adds `text` at the end and wakes a waiting taker.
    void Push(std::string text);

    /// The oldest text, or nothing when none comes within `limit`.
    std::optional<std::string> Pop(std::chrono::milliseconds limit);

    /// A copy of the text at `index` (0: the oldest), left in place, or nothing when there are
    /// not that many within `limit`.
    std::optional<std::string> Peek(std::size_t index, std::chrono::milliseconds limit);

private:
    std::mutex mMutex;
    std::condition_variable mPushed;
    std::deque<std::string> mTexts;
};
