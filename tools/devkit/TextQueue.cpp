/*
 * A bounded queue between threads: one mutex guards the texts, their byte count and the drop
 * counts, and takers sleep on a condition variable until Push adds something.
 */
#include "devkit/TextQueue.h"

#include <utility>

TextQueue::TextQueue(std::size_t byteLimit) : mByteLimit(byteLimit) {}

bool TextQueue::Push(std::string text) {
    std::lock_guard<std::mutex> lock(mMutex);
    const std::size_t cost = text.size() + kTextCost;
    // mBytes never exceeds mByteLimit, so the subtraction cannot wrap. With a limit of 200, a
    // 100-byte text costs 164 and leaves 36, too little even for an empty text.
    if (cost > mByteLimit - mBytes) {
        ++mDropped;
        ++mNotKept;
        return false;
    }
    mBytes += cost;
    mTexts.push_back({std::move(text), std::exchange(mDropped, 0)});
    // Wakes all waiters, because a Peek may be waiting for a later index than the one just filled.
    mPushed.notify_all();
    return true;
}

std::optional<std::string> TextQueue::Pop(std::chrono::milliseconds limit) {
    auto taken = Take(limit);
    if (!taken) {
        return std::nullopt;
    }
    return std::move(taken->text);
}

std::optional<TextQueue::Taken> TextQueue::Take(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mPushed.wait_for(lock, limit, [this] { return !mTexts.empty(); })) {
        return std::nullopt;
    }
    Taken taken = std::move(mTexts.front());
    mTexts.pop_front();
    mBytes -= taken.text.size() + kTextCost;
    return taken;
}

std::size_t TextQueue::NotKept() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mNotKept;
}

std::optional<std::string> TextQueue::Peek(std::size_t index, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mPushed.wait_for(lock, limit, [this, index] { return mTexts.size() > index; })) {
        return std::nullopt;
    }
    return mTexts[index].text;
}
