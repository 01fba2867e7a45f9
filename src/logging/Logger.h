#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/FormatCheck.h"
#include "logging/LogConfig.h"
#include "logging/LogLead.h"

class SystemLog;

/// Every log line goes through here, to the system log and to standard error. The caller never
/// waits for a log reader: each sink has its own queue and writer thread, so a sink that is
/// slow or stuck holds back neither the caller nor the other sink. When a sink's queue is full,
/// or the sink refuses a line, that sink loses the line (key events are the data, log lines are
/// not) and the line "Log lines dropped: N" marks the gap in it. A writer gathers the lines of a
/// burst for `batchDelay` and writes them at once: one wake-up per burst, not per line.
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
    static void Log(const char* format, ...) CORVANE_PRINTF_FORMAT(1, 2);

    /// One line of `lead` followed by `text` from outside, both taken whole by their length: a
    /// NUL or a line end in `text` is written escaped like any other (see Write).
    static void LogText(std::string_view lead, std::string_view text);

    /// LogText with a lead known plain (LogLead), written as it stands: for lines logged often.
    static void LogText(const LogLead& lead, std::string_view text);

    /// In a line of Log, the text of each "%s" is taken as outside text and the rest (the
    /// format's words and numbers) as our own; a system log that keeps outside text private
    /// (macOS's) is told which is which. A format with other conversions is outside text whole.

    /// `text` itself when private data may be logged, "<private>" otherwise.
    std::string_view Private(const std::string& text) const;

    /// Queues one line; the line end is added when the text has none. Every other line break,
    /// control character and byte that is not UTF-8 in it is written escaped as LogEscaping
    /// says ("\n", "\x1b", "\xc2\x85", ...), so one call is one line.
    void Write(std::string_view line);

    /// Queues one printf-style line, taken apart as Log says.
    void WriteFormatted(const char* format, va_list arguments);

    /// Queues one line of `lead` and `text` from outside, escaped as above, with nothing taken
    /// off; `text` is kept private where the system log keeps outside text so.
    void Write(std::string_view lead, std::string_view text);

    /// Queues one line as Write(lead, text) does, the lead written as it stands.
    void Write(const LogLead& lead, std::string_view text);

    /// Waits until every queued line has been written, for as long as the writer gets on:
    /// gives up (false) once it has written nothing for `stallLimit`.
    bool Flush(std::chrono::milliseconds stallLimit);

    /// Lines lost so far, summed over the sinks: turned away by a full queue or refused. For the
    /// tests and the benchmarks: the log itself says each gap in a line of its own.
    std::size_t Dropped() const;

private:
    /// A part of a line, our own words or a text from outside.
    struct Piece {
        std::string_view text;
        bool outside;
        bool plain = false;  ///< known to need no escapes
    };

    /// One sink's queue and writer: each sink takes lines at its own pace.
    struct Channel {
        using Write = void (Logger::*)(Channel&, std::string&, std::size_t);
        explicit Channel(Write writeBatch) : write(writeBatch) {}

        Write write;
        std::string queue;
        bool writing = false;
        std::size_t dropped = 0;              // lines turned away by the full queue
        std::size_t reported = 0;             // of those, the ones handed to the writer to tell of
        std::size_t unreported = 0;           // writer only: lost lines not yet told of
        std::atomic<std::size_t> refused{0};  // lines the sink refused or could not take
        std::thread writer;
    };

    int mDescriptor;
    std::unique_ptr<SystemLog> mSystemLog;
    bool mShowPrivate;
    std::size_t mQueueLimit;
    std::chrono::microseconds mBatchDelay;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDrained;
    bool mStopping = false;
    std::atomic<std::size_t> mWrites{0};  // writes done so far, to tell slow from stuck
    Channel mDescriptorChannel{&Logger::WriteToDescriptor};
    Channel mSystemLogChannel{&Logger::WriteToSystemLog};

    void Enqueue(Piece* pieces, std::size_t count);
    bool Admit(Channel& channel, std::size_t size, bool& wake);
    void WriterLoop(Channel& channel);
    void WriteToDescriptor(Channel& channel, std::string& batch, std::size_t droppedAfter);
    void WriteToSystemLog(Channel& channel, std::string& batch, std::size_t droppedAfter);
    void ReportRefused(Channel& channel);
};
