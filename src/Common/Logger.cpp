#include "Common/Logger.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/LogEscaping.h"
#include "Common/RetryInterrupted.h"
#include "CorvaneConfig.h"
#include "platform/SystemLog.h"

namespace {

constexpr std::size_t kWritePiece = std::size_t{64} * 1024;
constexpr const char* kPrivateText = "<private>";
constexpr const char* kTruncatedMark = " [truncated]";

}  // namespace

Logger::Logger(int descriptor, std::unique_ptr<SystemLog> systemLog, bool showPrivate,
               std::size_t queueLimit, std::chrono::microseconds batchDelay)
    : mDescriptor(descriptor),
      mSystemLog(std::move(systemLog)),
      mShowPrivate(showPrivate),
      mQueueLimit(queueLimit),
      mBatchDelay(batchDelay),
      mWriter(&Logger::WriterLoop, this) {}

Logger::~Logger() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_one();
    mWriter.join();
}

Logger& Logger::Instance() {
    // Never destroyed: lines may still be logged while static objects are torn down.
    static Logger* instance = [] {
        const char* showPrivate = std::getenv(corvane::kLogPrivateVariable);
        return new Logger(STDERR_FILENO, std::make_unique<SystemLog>(corvane::kLogIdentity),
                          showPrivate != nullptr && std::strcmp(showPrivate, "1") == 0,
                          corvane::kLogQueueLimit);
    }();
    return *instance;
}

void Logger::Log(const char* format, ...) {
    char small[512];
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(small, sizeof(small), format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof(small)) {
        va_end(copy);
        Instance().Write(std::string_view(small, static_cast<std::size_t>(length)));
        return;
    }
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, copy);
    va_end(copy);
    large.pop_back();
    Instance().Write(large);
}

void Logger::LogText(std::string_view lead, std::string_view text) {
    Instance().Write(lead, text);
}

std::string_view Logger::Private(const std::string& text) const {
    return mShowPrivate ? std::string_view(text) : std::string_view(kPrivateText);
}

void Logger::Write(std::string_view line) {
    // The line end is ours; any other line break or control byte came with a text from outside
    // and is escaped, so that one call stays one line and writes nothing to a terminal.
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    Write(line, std::string_view());
}

void Logger::Write(std::string_view lead, std::string_view text) {
    std::string_view mark;
    if (lead.size() + text.size() > corvane::kLogLineLimit) {
        lead = lead.substr(0, corvane::kLogLineLimit);
        text = text.substr(0, corvane::kLogLineLimit - lead.size());
        mark = kTruncatedMark;
    }
    const std::size_t escapedSize = LogEscaping::Size(lead) + LogEscaping::Size(text);
    const std::size_t size = escapedSize + mark.size() + 1;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mQueue.size() + size > mQueueLimit) {
            ++mDropped;
            return;
        }
        // Wake the writer for the first line of a burst, and once more when the queue gets
        // half full, so that a long burst is written before the queue overflows.
        const std::size_t half = mQueueLimit / 2;
        wake =
            (mQueue.empty() && !mWriting) || (mQueue.size() < half && mQueue.size() + size >= half);
        if (escapedSize == lead.size() + text.size()) {
            mQueue.append(lead).append(text);
        } else {
            LogEscaping::Append(mQueue, lead);
            LogEscaping::Append(mQueue, text);
        }
        mQueue.append(mark);
        mQueue.push_back('\n');
    }
    if (wake) {
        mWake.notify_one();
    }
}

bool Logger::Flush(std::chrono::milliseconds stallLimit) {
    // A slow reader is waited for, a stuck one (standard error that nobody reads) is not.
    std::unique_lock<std::mutex> lock(mMutex);
    const auto drained = [this] { return mQueue.empty() && !mWriting; };
    for (;;) {
        const std::size_t writes = mWrites.load();
        if (mDrained.wait_for(lock, stallLimit, drained)) {
            return true;
        }
        if (mWrites.load() == writes) {
            return false;
        }
    }
}

std::size_t Logger::Dropped() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDropped;
}

void Logger::WriterLoop() {
    std::string batch;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return !mQueue.empty() || mStopping; });
        if (mQueue.empty()) {
            return;
        }
        // A key press is rarely alone: let the rest of the burst join this line, so the event
        // loop pays for waking us once per burst. Write() does not wake us meanwhile.
        mWriting = true;
        mWake.wait_for(lock, mBatchDelay,
                       [this] { return mStopping || mQueue.size() >= mQueueLimit / 2; });
        batch.clear();
        batch.swap(mQueue);
        if (mDropped != mDroppedReported) {
            // The lines were dropped after the ones in this batch: the gap is at its end.
            batch += "Log lines dropped: " + std::to_string(mDropped - mDroppedReported) + '\n';
            mDroppedReported = mDropped;
        }
        lock.unlock();
        WriteBatch(batch);
        lock.lock();
        mWriting = false;
        if (mQueue.empty()) {
            mDrained.notify_all();
        }
    }
}

void Logger::WriteBatch(const std::string& batch) {
    if (mSystemLog) {
        // Every line end was added by Write: one record per call.
        std::size_t start = 0;
        while (start < batch.size()) {
            const std::size_t end = batch.find('\n', start);
            mSystemLog->Send(std::string_view(batch).substr(start, end - start));
            ++mWrites;
            start = end + 1;
        }
    }
    const char* data = batch.data();
    std::size_t left = batch.size();
    while (left > 0) {
        // In pieces a pipe takes at once, so that a slow reader shows progress (see Flush).
        const ssize_t written = RetryInterrupted(
            [&] { return ::write(mDescriptor, data, std::min(left, kWritePiece)); },
            InterruptedCall);
        if (written < 0) {
            return;  // Standard error closed or its reader gone: the lines have nowhere to go.
        }
        ++mWrites;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}
