#include "logging/Logger.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/LogEscaping.h"
#include "base/LogPrivacy.h"
#include "logging/LogConfig.h"
#include "platform/LogDescriptor.h"
#include "platform/SystemLog.h"

namespace {

constexpr std::size_t kWritePiece = std::size_t{64} * 1024;
constexpr const char* kPrivateText = "<private>";
constexpr std::string_view kTruncatedMark = " [truncated]";
constexpr const char* kDroppedNote = "Log lines dropped: ";

/// The conversions Log takes apart, each after its '%'.
constexpr std::string_view kConversions[] = {"%",  "s",  "d",   "i",   "u",   "ld",
                                             "li", "lu", "lld", "lli", "llu", "zu"};

/// The conversion that starts `format` (just after a '%'), or an empty view for one Log does
/// not take apart (flags, widths, other types).
std::string_view ConversionAt(std::string_view format) {
    for (const std::string_view conversion : kConversions) {
        if (format.substr(0, conversion.size()) == conversion) {
            return conversion;
        }
    }
    return {};
}

bool EveryConversionKnown(std::string_view format) {
    for (std::size_t at = format.find('%'); at != std::string_view::npos;) {
        const std::string_view conversion = ConversionAt(format.substr(at + 1));
        if (conversion.empty()) {
            return false;
        }
        at = format.find('%', at + 1 + conversion.size());
    }
    return true;
}

/// A formatted line: its text, and where each piece of it ends and whether it came from outside.
struct FormattedLine {
    std::string text;
    std::vector<std::pair<std::size_t, bool>> ends;

    void Add(std::string_view piece, bool outside) {
        text.append(piece);
        ends.emplace_back(text.size(), outside);
    }
};

/// `format` filled from `arguments`, each "%s" a piece from outside; every conversion in it
/// must be known (EveryConversionKnown).
void FormatKnown(std::string_view format, va_list arguments, FormattedLine& line) {
    for (std::size_t at = format.find('%'); at != std::string_view::npos; at = format.find('%')) {
        line.Add(format.substr(0, at), false);
        const std::string_view conversion = ConversionAt(format.substr(at + 1));
        format.remove_prefix(at + 1 + conversion.size());
        if (conversion == "zu") {  // the same type as one of the others on some platforms only
            line.Add(std::to_string(va_arg(arguments, std::size_t)), false);
            continue;
        }
        if (conversion == "%") {
            line.Add("%", false);
        } else if (conversion == "s") {
            const char* text = va_arg(arguments, const char*);
            line.Add(text != nullptr ? text : "(null)", true);
        } else if (conversion == "d" || conversion == "i") {
            line.Add(std::to_string(va_arg(arguments, int)), false);
        } else if (conversion == "u") {
            line.Add(std::to_string(va_arg(arguments, unsigned int)), false);
        } else if (conversion == "ld" || conversion == "li") {
            line.Add(std::to_string(va_arg(arguments, long)), false);
        } else if (conversion == "lu") {
            line.Add(std::to_string(va_arg(arguments, unsigned long)), false);
        } else if (conversion == "lld" || conversion == "lli") {
            line.Add(std::to_string(va_arg(arguments, long long)), false);
        } else {
            line.Add(std::to_string(va_arg(arguments, unsigned long long)), false);
        }
    }
    line.Add(format, false);
}

/// `format` filled from `arguments` by the C library, as one piece from outside.
void FormatWhole(const char* format, va_list arguments, FormattedLine& line) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.pop_back();
        line.Add(text, true);
    }
}

}  // namespace

Logger::Logger(int descriptor, std::unique_ptr<SystemLog> systemLog, bool showPrivate,
               std::size_t queueLimit, std::chrono::microseconds batchDelay)
    : mDescriptor(descriptor),
      mSystemLog(std::move(systemLog)),
      mShowPrivate(showPrivate),
      mQueueLimit(queueLimit),
      mBatchDelay(batchDelay) {
    mDescriptorChannel.writer =
        std::thread(&Logger::WriterLoop, this, std::ref(mDescriptorChannel));
    if (mSystemLog) {
        mSystemLogChannel.writer =
            std::thread(&Logger::WriterLoop, this, std::ref(mSystemLogChannel));
    }
}

Logger::~Logger() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    for (Channel* channel : {&mDescriptorChannel, &mSystemLogChannel}) {
        if (channel->writer.joinable()) {
            channel->writer.join();
        }
    }
}

Logger& Logger::Instance() {
    // Never destroyed: lines may still be logged while static objects are torn down.
    static Logger* instance = [] {
        const char* showPrivate = std::getenv(corvane::kLogPrivateVariable);
        return new Logger(
            LogDescriptor::StandardError(), std::make_unique<SystemLog>(corvane::kLogIdentity),
            showPrivate != nullptr && std::strcmp(showPrivate, "1") == 0, corvane::kLogQueueLimit);
    }();
    return *instance;
}

void Logger::Log(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Instance().WriteFormatted(format, arguments);
    va_end(arguments);
}

void Logger::LogText(std::string_view lead, std::string_view text) {
    Instance().Write(lead, text);
}

void Logger::LogText(const LogLead& lead, std::string_view text) {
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
    Piece piece{line, false};
    Enqueue(&piece, 1);
}

void Logger::WriteFormatted(const char* format, va_list arguments) {
    const std::string_view own(format);
    FormattedLine line;
    if (EveryConversionKnown(own)) {
        FormatKnown(own, arguments, line);
    } else {
        FormatWhole(format, arguments, line);
    }
    // The line end of a formatted line is ours, wherever it came from; Enqueue adds it.
    if (!line.text.empty() && line.text.back() == '\n') {
        line.text.pop_back();
        for (auto& end : line.ends) {
            end.first = std::min(end.first, line.text.size());
        }
    }
    std::vector<Piece> pieces;
    std::size_t start = 0;
    for (const auto& [end, outside] : line.ends) {
        pieces.push_back({std::string_view(line.text).substr(start, end - start), outside});
        start = end;
    }
    Enqueue(pieces.data(), pieces.size());
}

void Logger::Write(std::string_view lead, std::string_view text) {
    Piece pieces[] = {{lead, false}, {text, true}};
    Enqueue(pieces, 2);
}

void Logger::Write(const LogLead& lead, std::string_view text) {
    Piece pieces[] = {{lead.Text(), false, true}, {text, true}};
    Enqueue(pieces, 2);
}

void Logger::Enqueue(Piece* pieces, std::size_t count) {
    std::string_view mark;
    std::size_t room = corvane::kLogLineLimit;
    std::size_t escapedSize = 0;
    bool plain = true;
    for (Piece* piece = pieces; piece != pieces + count; ++piece) {
        if (piece->text.size() > room) {
            piece->text = piece->text.substr(0, room);
            mark = kTruncatedMark;
        }
        room -= piece->text.size();
        // A lead and the constant Private gives for every message are plain: only a text from
        // outside can need escapes.
        const std::size_t size = piece->plain || piece->text.data() == kPrivateText
                                     ? piece->text.size()
                                     : LogEscaping::Size(piece->text);
        plain = plain && size == piece->text.size();
        escapedSize += size;
    }
    const std::size_t size = escapedSize + mark.size() + 1;
    const auto append = [&](std::string& queue, bool marked) {
        for (const Piece* piece = pieces; piece != pieces + count; ++piece) {
            const bool enclose = marked && piece->outside;
            if (enclose) {
                queue.push_back(LogPrivacy::kOpen);
            }
            if (plain) {
                queue.append(piece->text);
            } else {
                LogEscaping::Append(queue, piece->text);
            }
            if (enclose) {
                queue.push_back(LogPrivacy::kClose);
            }
        }
        // Most lines are whole: an empty append still costs a call per channel.
        if (!mark.empty()) {
            queue.append(mark);
        }
        queue.push_back('\n');
    };
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (Admit(mDescriptorChannel, size, wake)) {
            append(mDescriptorChannel.queue, false);
        }
        // The marks take two bytes per outside text, which the queue's limit need not count.
        if (mSystemLog && Admit(mSystemLogChannel, size, wake)) {
            append(mSystemLogChannel.queue, true);
        }
    }
    if (wake) {
        mWake.notify_all();
    }
}

bool Logger::Admit(Channel& channel, std::size_t size, bool& wake) {
    if (channel.queue.size() + size > mQueueLimit) {
        ++channel.dropped;
        return false;
    }
    // Wake the writer for the first line of a burst, and once more when the queue gets half
    // full, so that a long burst is written before the queue overflows.
    const std::size_t half = mQueueLimit / 2;
    wake = wake || (channel.queue.empty() && !channel.writing) ||
           (channel.queue.size() < half && channel.queue.size() + size >= half);
    return true;
}

bool Logger::Flush(std::chrono::milliseconds stallLimit) {
    // A slow reader is waited for, a stuck one (standard error that nobody reads) is not.
    std::unique_lock<std::mutex> lock(mMutex);
    const auto drained = [this] {
        return mDescriptorChannel.queue.empty() && !mDescriptorChannel.writing &&
               mSystemLogChannel.queue.empty() && !mSystemLogChannel.writing;
    };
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
    return mDescriptorChannel.dropped + mDescriptorChannel.refused + mSystemLogChannel.dropped +
           mSystemLogChannel.refused;
}

void Logger::WriterLoop(Channel& channel) {
    std::string batch;
    const auto ready = [&] { return !channel.queue.empty() || mStopping; };
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        if (channel.unreported == 0) {
            mWake.wait(lock, ready);
        } else {
            // Nothing to write may come for long: the sink is offered the count of what it
            // refused again, so that it is told as soon as it takes lines again.
            mWake.wait_for(lock, std::chrono::milliseconds(corvane::kLogRefusalNoteMilliseconds),
                           ready);
        }
        const bool last = mStopping && channel.queue.empty();
        if (!channel.queue.empty()) {
            // A key press is rarely alone: let the rest of the burst join this line, so the
            // event loop pays for waking us once per burst. Write() does not wake us meanwhile.
            channel.writing = true;
            mWake.wait_for(lock, mBatchDelay,
                           [&] { return mStopping || channel.queue.size() >= mQueueLimit / 2; });
        }
        batch.clear();
        batch.swap(channel.queue);
        // The lines were dropped after the ones in this batch: the gap is at its end.
        const std::size_t droppedAfter = channel.dropped - channel.reported;
        channel.reported = channel.dropped;
        lock.unlock();
        (this->*channel.write)(channel, batch, droppedAfter);
        lock.lock();
        channel.writing = false;
        if (channel.queue.empty()) {
            mDrained.notify_all();
        }
        if (last) {
            return;
        }
    }
}

void Logger::WriteToDescriptor(Channel& channel, std::string& batch, std::size_t droppedAfter) {
    if (droppedAfter > 0) {
        batch += kDroppedNote + std::to_string(droppedAfter) + '\n';
    }
    const char* data = batch.data();
    std::size_t left = batch.size();
    while (left > 0) {
        // In pieces a pipe takes at once, so that a slow reader shows progress (see Flush).
        const long written =
            LogDescriptor::WriteSome(mDescriptor, data, std::min(left, kWritePiece));
        if (written < 0) {
            // Standard error closed or its reader gone: the lines have nowhere to go, not even
            // their count.
            channel.refused += static_cast<std::size_t>(std::count(data, data + left, '\n'));
            return;
        }
        ++mWrites;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void Logger::WriteToSystemLog(Channel& channel, std::string& batch, std::size_t droppedAfter) {
    // Every line end was added by Enqueue: one record per line.
    std::size_t start = 0;
    while (start < batch.size()) {
        const std::size_t end = batch.find('\n', start);
        ReportRefused(channel);
        if (!mSystemLog->Send(std::string_view(batch).substr(start, end - start))) {
            ++channel.unreported;
            ++channel.refused;
        }
        ++mWrites;
        start = end + 1;
    }
    // Told of like the refused ones, so that a note the log refuses is not counted as a line.
    channel.unreported += droppedAfter;
    ReportRefused(channel);
}

void Logger::ReportRefused(Channel& channel) {
    // The gap is before the next line the log takes.
    if (channel.unreported > 0 &&
        mSystemLog->Send(kDroppedNote + std::to_string(channel.unreported))) {
        channel.unreported = 0;
    }
}
