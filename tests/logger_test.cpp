#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/LogEscaping.h"
#include "base/LogPrivacy.h"
#include "logging/LogConfig.h"
#include "logging/LogLead.h"
#include "logging/Logger.h"
#include "platform/SystemLog.h"
#include "support/LogPipe.h"

namespace {

using std::chrono::milliseconds;

TEST(Logger, EveryLineEndsOnce) {
    LogPipe pipe;
    Logger logger(pipe.WriteEnd(), nullptr, false, 1 << 16);
    logger.Write("OnOpen");
    logger.Write("Close with reason: bye\n");
    logger.Write("");
    ASSERT_TRUE(logger.Flush(milliseconds(5000)));
    EXPECT_EQ(pipe.ReadAll(), "OnOpen\nClose with reason: bye\n\n");
}

// Texts from outside (close reasons, error texts, message texts) must not start a line of
// their own nor reach a terminal as control sequences.
TEST(Logger, LineBreaksAndControlBytesInsideALineAreEscaped) {
    const struct {
        std::string written;
        std::string shown;
    } cases[] = {
        {"Close with reason: bye\nFORGED: injected\x1b[31m\n",
         "Close with reason: bye\\nFORGED: injected\\x1b[31m\n"},
        {"tab\there\r\n", "tab\\there\\r\n"},
        {std::string("nul\0in\x7f\x01", 8), "nul\\x00in\\x7f\\x01\n"},
        {"two line ends\n\n", "two line ends\\n\n"},
        {"\xc3\xbc UTF-8 stays, \\n as text does not",
         "\xc3\xbc UTF-8 stays, \\\\n as text does not\n"},
        {std::string("\0", 1), "\\x00\n"},
        {std::string("pre\0post", 8), "pre\\x00post\n"},
        // C1 controls (U+0080..U+009F) are escaped byte by byte; their neighbours are not.
        {"a\xc2\x85z", "a\\xc2\\x85z\n"},
        {"\xc2\x80\xc2\x9b[31m", "\\xc2\\x80\\xc2\\x9b[31m\n"},
        {"\xc2\x9f\xc2\xa0\xc2\xbf", "\\xc2\\x9f\xc2\xa0\xc2\xbf\n"},
        {"\xe2\x82\xac \xef\xbf\xbf \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
         "\xe2\x82\xac \xef\xbf\xbf \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\n"},
        // Bytes that are not UTF-8: each one escaped on its own, the text around kept.
        {"a\xff"
         "b\xfe",
         "a\\xffb\\xfe\n"},
        {"\x80lone", "\\x80lone\n"},
        {"\xc0\xaf \xc1\xbf", "\\xc0\\xaf \\xc1\\xbf\n"},                    // overlong
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf\n"},                               // overlong
        {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf\n"},                      // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80\n"},                               // surrogate
        {"\xf4\x90\x80\x80 \xf5\x80", "\\xf4\\x90\\x80\\x80 \\xf5\\x80\n"},  // > U+10FFFF
        // Sequences cut short, in the middle and at the end.
        {"\xe2\x82z", "\\xe2\\x82z\n"},
        {"\xf0\x9f\x98", "\\xf0\\x9f\\x98\n"},
        {"\xc3", "\\xc3\n"},
        {"\xf0\x9f\x98\xe2\x82\xac", "\\xf0\\x9f\\x98\xe2\x82\xac\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.shown);
        LogPipe pipe;
        Logger logger(pipe.WriteEnd(), nullptr, false, 1 << 16);
        logger.Write(test.written);
        ASSERT_TRUE(logger.Flush(milliseconds(5000)));
        EXPECT_EQ(pipe.ReadAll(), test.shown);
    }
}

// The line "Close with reason: " and `text` make, written with the lead as a text (measured
// for escapes) and as a LogLead (written as it stands): the text from outside is escaped either
// way.
void ExpectShown(const std::string& text, const std::string& shown) {
    constexpr LogLead kLead("Close with reason: ");
    for (const bool known : {false, true}) {
        SCOPED_TRACE(testing::Message() << shown << (known ? " (LogLead)" : ""));
        LogPipe pipe;
        Logger logger(pipe.WriteEnd(), nullptr, false, 1 << 16);
        if (known) {
            logger.Write(kLead, text);
        } else {
            logger.Write("Close with reason: ", text);
        }
        ASSERT_TRUE(logger.Flush(milliseconds(5000)));
        EXPECT_EQ(pipe.ReadAll(), shown);
    }
}

// A lead is written without being measured, so only what LogEscaping writes as it stands may
// be one; anything else is refused when the lead is built.
TEST(LogLead, TakesOnlyWhatIsWrittenAsItStands) {
    static_assert(LogLead("OnMessage: ").Text() == "OnMessage: ");
    const struct {
        std::string text;
        bool plain;
    } cases[] = {
        {"OnMessage: ", true}, {" ~!\"#%", true},   {"", true},
        {"a\\b", false},       {"tab\t", false},    {"end\n", false},
        {"\x7f", false},       {"\xc3\xa9", false}, {std::string("\0", 1), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(LogLead::IsPlain(test.text), test.plain);
        if (test.plain) {
            EXPECT_EQ(LogEscaping::Size(test.text), test.text.size());
            EXPECT_EQ(LogLead(test.text).Text(), test.text);
        } else {
            EXPECT_THROW(LogLead{test.text}, std::invalid_argument);
        }
    }
}

// The table of docs/ARCHITECTURE.md, byte by byte: a single byte is never a UTF-8 character
// beyond ASCII, so the upper half is escaped too.
TEST(LogEscaping, EveryByteAsTheTableSays) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const char byte = static_cast<char>(value);
        std::string expected;
        if (byte == '\n') {
            expected = "\\n";
        } else if (byte == '\r') {
            expected = "\\r";
        } else if (byte == '\t') {
            expected = "\\t";
        } else if (byte == '\\') {
            expected = "\\\\";
        } else if (value >= 0x20 && value < 0x7f) {
            expected = std::string(1, byte);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02x", static_cast<unsigned>(value));
            expected = hex;
        }
        std::string shown = "<";
        LogEscaping::Append(shown, std::string_view(&byte, 1));
        EXPECT_EQ(shown, "<" + expected);
        EXPECT_EQ(LogEscaping::Size(std::string_view(&byte, 1)), expected.size());
    }
}

// A text from outside is taken by its length: a NUL or a line end inside or at its end is
// shown, not taken for the end of the text or of the line. A backslash from outside is escaped
// itself, so that no outside text reads like an escape the logger wrote: a backslash and an "n"
// are not a line feed.
TEST(Logger, TextFromOutsideIsWrittenWholeAndCannotPassForAnEscape) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {std::string("pre\0post", 8), "Close with reason: pre\\x00post\n"},
        {std::string("\0\0", 2), "Close with reason: \\x00\\x00\n"},
        {"bye\n", "Close with reason: bye\\n\n"},
        {"", "Close with reason: \n"},
        {"x\\nCompanion listening again", "Close with reason: x\\\\nCompanion listening again\n"},
        {"x\nCompanion listening again", "Close with reason: x\\nCompanion listening again\n"},
        {"\\x00", "Close with reason: \\\\x00\n"},
        {std::string("\0", 1), "Close with reason: \\x00\n"},
        {"\\", "Close with reason: \\\\\n"},
        {"C:\\\\dir", "Close with reason: C:\\\\\\\\dir\n"},
    };
    for (const auto& test : cases) {
        ExpectShown(test.text, test.shown);
    }
}

/// Formats one line through the logger, as Logger::Log does.
void WriteFormatted(Logger& logger, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    logger.WriteFormatted(format, arguments);
    va_end(arguments);
}

// The printf-style lines, taken apart to tell outside text from our own, read as printf writes
// them; the text of a "%s" is escaped like any outside text.
TEST(Logger, FormattedLinesReadAsPrintfWritesThem) {
    LogPipe pipe;
    Logger logger(pipe.WriteEnd(), nullptr, false, 1 << 16);
    WriteFormatted(logger, "Invalid number of parameters %d instead of 9\n", -3);
    WriteFormatted(logger, "Dial turned %lld ticks at once: %d forwarded\n", 1LL << 40, 50);
    WriteFormatted(logger, "Cannot watch socket %s: %s\n", "7", "Bad\nfile");
    WriteFormatted(logger, "%zu%% %u %lu %llu %s", std::size_t{7}, 8U, 9UL, 10ULL, "a\\b");
    WriteFormatted(logger, "OnOpen");
    WriteFormatted(logger, "%s", "Invalid port number\n");     // a whole line handed over as it is
    WriteFormatted(logger, "padded %5d|%-3s|\n", 42, "x\ty");  // not taken apart
    ASSERT_TRUE(logger.Flush(milliseconds(5000)));
    EXPECT_EQ(pipe.ReadAll(),
              "Invalid number of parameters -3 instead of 9\n"
              "Dial turned 1099511627776 ticks at once: 50 forwarded\n"
              "Cannot watch socket 7: Bad\\nfile\n"
              "7% 8 9 10 a\\\\b\n"
              "OnOpen\n"
              "Invalid port number\n"
              "padded    42|x\\ty|\n");
}

// The unified log's parts: our own words public, each outside text private, and beyond the
// two outside texts a fixed format can hold, more private rather than less.
TEST(LogPrivacy, OutsideTextIsNeverAPublicPart) {
    const struct {
        std::string line;
        std::size_t privateCount;
        std::array<std::string, 5> parts;
    } cases[] = {
        {"OnOpen", 0, {"OnOpen", "", "", "", ""}},
        {"", 0, {"", "", "", "", ""}},
        {"Close with reason: \x01"
         "bye\x02",
         1,
         {"Close with reason: ", "bye", "", "", ""}},
        {"Close with reason: \x01\x02", 1, {"Close with reason: ", "", "", "", ""}},
        {"\x01"
         "a\x02 and \x01"
         "b\x02 end",
         2,
         {"", "a", " and ", "b", " end"}},
        {"p\x01"
         "a\x02q\x01"
         "b\x02r\x01"
         "c\x02s\x01"
         "d\x02t",
         2,
         {"p", "a", "q", "brcsd", "t"}},
        {"Log lines dropped: 3 [truncated]",
         0,
         {"Log lines dropped: 3 [truncated]", "", "", "", ""}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.line);
        const LogPrivacy::Parts split = LogPrivacy::Split(test.line);
        EXPECT_EQ(split.privateCount, test.privateCount);
        EXPECT_EQ(split.parts, test.parts);
        std::string unmarked;
        LogPrivacy::AppendUnmarked(unmarked, test.line);
        std::string joined;
        for (const std::string& part : test.parts) {
            joined += part;
        }
        EXPECT_EQ(unmarked, joined);
    }
}

TEST(Logger, PrivateTextOnlyWhenAllowed) {
    const std::string text = std::string("{\"settings\":{\"token\":\"se\0cret\"}}", 32);
    EXPECT_EQ(Logger(-1, nullptr, false, 1024).Private(text), "<private>");
    EXPECT_EQ(Logger(-1, nullptr, true, 1024).Private(text), text);
}

TEST(Logger, LongLineIsCut) {
    LogPipe pipe;
    Logger logger(pipe.WriteEnd(), nullptr, true, 1 << 20);
    logger.Write(std::string(corvane::kLogLineLimit + 100, 'x'));
    ASSERT_TRUE(logger.Flush(milliseconds(5000)));
    EXPECT_EQ(pipe.ReadAll(), std::string(corvane::kLogLineLimit, 'x') + " [truncated]\n");
}

/// What a reader got: whole lines as written, and the lines the notes say are missing.
struct Delivery {
    std::size_t whole = 0;
    std::size_t reported = 0;
    std::size_t gaps = 0;
};

/// Reads the pipe until the logger has written everything, and tallies it; every line must be
/// `line` or a note of dropped lines, and the text must end with a line end.
Delivery DrainAndTally(Logger& logger, LogPipe& pipe, const std::string& line) {
    std::string delivered;
    while (!logger.Flush(milliseconds(10))) {
        delivered += pipe.ReadAll();
    }
    delivered += pipe.ReadAll();
    EXPECT_TRUE(!delivered.empty() && delivered.back() == '\n');
    std::istringstream lines(delivered);
    Delivery delivery;
    const std::string note = "Log lines dropped: ";
    for (std::string text; std::getline(lines, text);) {
        if (text == line) {
            ++delivery.whole;
        } else if (text.rfind(note, 0) == 0) {
            delivery.reported += std::stoul(text.substr(note.size()));
            ++delivery.gaps;
        } else {
            ADD_FAILURE() << "neither the line nor a note: " << text;
        }
    }
    return delivery;
}

TEST(Logger, ReaderThatDoesNotKeepUpNeverBlocksTheCaller) {
    LogPipe pipe;  // nobody reads until the end: the pipe fills, then the queue
    const std::size_t queueLimit = 1 << 16;
    Logger logger(pipe.WriteEnd(), nullptr, false, queueLimit);
    const std::string line(1000, 'k');
    const int lineCount = 5000;  // about 5 MB, far beyond pipe and queue
    auto writing = std::async(std::launch::async, [&] {
        for (int i = 0; i < lineCount; ++i) {
            logger.Write(line);
        }
    });
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_GT(logger.Dropped(), 0U);

    // Once the reader catches up every queued line arrives whole, and every gap says how many
    // lines are missing there.
    const Delivery delivery = DrainAndTally(logger, pipe, line);
    EXPECT_GT(delivery.whole, 0U);
    EXPECT_GT(delivery.gaps, 0U);
    EXPECT_EQ(delivery.reported, logger.Dropped());
    EXPECT_EQ(delivery.whole + delivery.reported, static_cast<std::size_t>(lineCount));
}

// A host may share a non-blocking standard error: a write that would block is waited for, and
// what comes meanwhile is counted, never lost unsaid.
TEST(Logger, NonBlockingStandardErrorWritesOrCountsEveryLine) {
    LogPipe pipe;
    ASSERT_EQ(fcntl(pipe.WriteEnd(), F_SETFL, O_NONBLOCK), 0);
    Logger logger(pipe.WriteEnd(), nullptr, false, 1 << 16);
    const std::string line(1000, 'n');
    const int lineCount = 5000;  // far beyond pipe and queue
    for (int i = 0; i < lineCount; ++i) {
        logger.Write(line);
    }
    const Delivery delivery = DrainAndTally(logger, pipe, line);
    EXPECT_GT(delivery.whole, 0U);
    EXPECT_EQ(delivery.reported, logger.Dropped());
    EXPECT_EQ(delivery.whole + delivery.reported, static_cast<std::size_t>(lineCount));
}

TEST(Logger, FlushWaitsForASlowReaderButNotForAStuckOne) {
    LogPipe pipe;
    const milliseconds stallLimit(1000);
    Logger logger(pipe.WriteEnd(), nullptr, false, 1 << 20);
    const std::string line(1000, 's');
    const std::size_t lineCount = 400;  // far more than the pipe holds
    for (std::size_t i = 0; i < lineCount; ++i) {
        logger.Write(line);
    }
    // Nobody reads: the writer is stuck on the full pipe.
    EXPECT_FALSE(logger.Flush(stallLimit));

    // A reader that takes a little at a time, so that the whole takes longer than the limit but
    // the writer never waits that long between two writes.
    std::atomic<bool> flushed{false};
    auto reading = std::async(std::launch::async, [&] {
        std::string delivered;
        while (!flushed) {
            delivered += pipe.ReadSome(std::size_t{32} * 1024);
            std::this_thread::sleep_for(milliseconds(150));
        }
        return delivered + pipe.ReadAll();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(logger.Flush(stallLimit));
    const auto waited = std::chrono::steady_clock::now() - start;
    flushed = true;
    std::string delivered = reading.get();
    while (!logger.Flush(milliseconds(10))) {  // what a failed flush left behind
        delivered += pipe.ReadAll();
    }
    delivered += pipe.ReadAll();
    EXPECT_EQ(delivered.size(), lineCount * (line.size() + 1));
    EXPECT_GT(waited, stallLimit);  // or the reader was not slow enough to show anything
}

TEST(Logger, ABurstIsWrittenAtOnce) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);  // one record per write()
    {
        Logger logger(ends[1], nullptr, false, 1 << 16, milliseconds(300));
        logger.Write("OnMessage: 1");
        logger.Write("OnMessage: 2");
        logger.Write("OnMessage: 3");
        ASSERT_TRUE(logger.Flush(milliseconds(5000)));
    }
    char record[4096];
    const ssize_t size = recv(ends[0], record, sizeof(record), MSG_DONTWAIT);
    ASSERT_GT(size, 0);
    EXPECT_EQ(std::string(record, static_cast<std::size_t>(size)),
              "OnMessage: 1\nOnMessage: 2\nOnMessage: 3\n");
    EXPECT_LT(recv(ends[0], record, sizeof(record), MSG_DONTWAIT), 0);
    close(ends[0]);
    close(ends[1]);
}

TEST(Logger, StoppingWritesTheBurstWithoutWaitingForIt) {
    LogPipe pipe;
    const auto start = std::chrono::steady_clock::now();
    {
        Logger logger(pipe.WriteEnd(), nullptr, false, 1 << 16, std::chrono::seconds(60));
        logger.Write("last words");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(pipe.ReadAll(), "last words\n");
}

TEST(Logger, AHalfFullQueueIsWrittenWithoutWaitingForTheBatch) {
    LogPipe pipe;
    const std::size_t queueLimit = 1 << 16;
    Logger logger(pipe.WriteEnd(), nullptr, false, queueLimit, std::chrono::seconds(60));
    const std::string line(1000, 'h');
    const std::size_t lineCount = queueLimit / 2 / (line.size() + 1) + 1;  // the last one crosses
    for (std::size_t i = 0; i < lineCount; ++i) {
        logger.Write(line);
    }
    ASSERT_TRUE(logger.Flush(milliseconds(10000)));
    EXPECT_EQ(pipe.ReadAll().size(), lineCount * (line.size() + 1));
}

TEST(Logger, ClosedDescriptorIsHarmless) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // reader gone: writes fail with EPIPE (SIGPIPE is ignored below)
    signal(SIGPIPE, SIG_IGN);
    Logger logger(ends[1], nullptr, false, 1024);
    logger.Write("nobody hears this");
    EXPECT_TRUE(logger.Flush(milliseconds(5000)));
    close(ends[1]);
}

}  // namespace
