#include "TextQueue.h"

#include <utility>

void TextQueue::Push(std::string text) {
    std::lock_guard<std::mutex> lock(mMutex);
    mTexts.push_back(std::move(text));
    mPushed.notify_all();
}

std::optional<std::string> TextQueue::Pop(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mPushed.wait_for(lock, limit, [this] { return !mTexts.empty(); })) {
        return std::nullopt;
    }
    std::string text = std::move(mTexts.front());
    mTexts.pop_front();
    return text;
}

std::optional<std::string> TextQueue::Peek(std::size_t index, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mPushed.wait_for(lock, limit, [this, index] { return mTexts.size() > index; })) {
        return std::nullopt;
    }
    return mTexts[index];
}
