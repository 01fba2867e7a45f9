#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "CorvaneConfig.h"

class SystemLog;

/// Every log line goes through here, to the system log and to standard error. The caller never
/// waits for a log reader: lines are queued for a writer thread, and when the queue is full
/// the line is dropped (key events are the data, log lines are not); the line "Log lines
/// dropped: N" then marks the gap. The writer gathers the lines of a burst for `batchDelay` and
/// writes them at once: one wake-up per burst, not per line.
class Logger {
public:
    /// Writes to `descriptor` and, when `systemLog` is set, to the system log.
    Logger(int descriptor, std::unique_ptr<SystemLog> systemLog, bool showPrivate,
           std::size_t queueLimit,
           std::chrono::microseconds batchDelay =
               std::chrono::microseconds(corvane::kLogBatchMicroseconds));
    ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// The process-wide logger: standard error, the system log, and CORVANE_LOG_PRIVATE.
    static Logger& Instance();

    /// printf-style line through the process-wide logger.
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

    /// One line of `lead` followed by `text` from outside, both taken whole by their length: a
    /// NUL or a line end in `text` is written escaped like any other (see Write).
    static void LogText(std::string_view lead, std::string_view text);

    /// `text` itself when private data may be logged, "<private>" otherwise.
    std::string_view Private(const std::string& text) const;

    /// Queues one line; the line end is added when the text has none. Every other line break,
    /// control character and byte that is not UTF-8 in it is written escaped as LogEscaping
    /// says ("\n", "\x1b", "\xc2\x85", ...), so one call is one line.
    void Write(std::string_view line);

    /// Queues one line of `lead` and `text`, escaped as above, with nothing taken off.
    void Write(std::string_view lead, std::string_view text);

    /// Waits until every queued line has been written, for as long as the writer gets on:
    /// gives up (false) once it has written nothing for `stallLimit`.
    bool Flush(std::chrono::milliseconds stallLimit);

    /// Lines dropped so far because the queue was full.
    std::size_t Dropped() const;

private:
    int mDescriptor;
    std::unique_ptr<SystemLog> mSystemLog;
    bool mShowPrivate;
    std::size_t mQueueLimit;
    std::chrono::microseconds mBatchDelay;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDrained;
    std::string mQueue;
    bool mWriting = false;
    bool mStopping = false;
    std::size_t mDropped = 0;
    std::size_t mDroppedReported = 0;
    std::atomic<std::size_t> mWrites{0};  // writes done so far, to tell slow from stuck
    std::thread mWriter;

    void WriterLoop();
    void WriteBatch(const std::string& batch);
};
