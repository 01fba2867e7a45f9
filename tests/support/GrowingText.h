#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

/// Text that one thread appends to while another waits, with a bounded wait, for a part of it.
class GrowingText {
public:
    void Append(const char* text, std::size_t count) {
        std::lock_guard<std::mutex> lock(mMutex);
        mText.append(text, count);
        mChanged.notify_all();
    }

    /// Waits until the text holds `text`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, limit,
                                 [&] { return mText.find(text) != std::string::npos; });
    }

    std::string Text() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mText;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::string mText;
};
