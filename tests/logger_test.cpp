#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "Common/Logger.h"
#include "CorvaneConfig.h"
#include "platform/SystemLog.h"

namespace {

using std::chrono::milliseconds;

/// A pipe standing in for standard error; the test decides when it is read.
class LogPipe {
public:
    LogPipe() {
        EXPECT_EQ(pipe(mEnds), 0);
        fcntl(mEnds[0], F_SETFL, O_NONBLOCK);
    }
    ~LogPipe() {
        close(mEnds[0]);
        close(mEnds[1]);
    }
    int WriteEnd() const { return mEnds[1]; }
    std::string ReadAll() { return ReadSome(std::string::npos); }
    /// What is there, up to `limit` bytes.
    std::string ReadSome(std::size_t limit) {
        std::string text;
        char buffer[65536];
        ssize_t count = 0;
        while (text.size() < limit &&
               (count = read(mEnds[0], buffer, std::min(sizeof(buffer), limit - text.size()))) >
                   0) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

private:
    int mEnds[2] = {-1, -1};
};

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
        {"\xc3\xbc UTF-8 and \\n as text stay", "\xc3\xbc UTF-8 and \\n as text stay\n"},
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

// A text from outside is taken by its length: a NUL or a line end inside or at its end is
// shown, not taken for the end of the text or of the line.
TEST(Logger, TextFromOutsideIsWrittenWhole) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {std::string("pre\0post", 8), "Close with reason: pre\\x00post\n"},
        {std::string("\0\0", 2), "Close with reason: \\x00\\x00\n"},
        {"bye\n", "Close with reason: bye\\n\n"},
        {"", "Close with reason: \n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.shown);
        LogPipe pipe;
        Logger logger(pipe.WriteEnd(), nullptr, false, 1 << 16);
        logger.Write("Close with reason: ", test.text);
        ASSERT_TRUE(logger.Flush(milliseconds(5000)));
        EXPECT_EQ(pipe.ReadAll(), test.shown);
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
    std::string delivered;
    while (!logger.Flush(milliseconds(10))) {
        delivered += pipe.ReadAll();
    }
    delivered += pipe.ReadAll();
    std::istringstream lines(delivered);
    std::size_t whole = 0;
    std::size_t reported = 0;
    std::size_t gaps = 0;
    const std::string note = "Log lines dropped: ";
    for (std::string text; std::getline(lines, text);) {
        if (text == line) {
            ++whole;
        } else {
            ASSERT_EQ(text.rfind(note, 0), 0U) << text;
            reported += std::stoul(text.substr(note.size()));
            ++gaps;
        }
    }
    EXPECT_GT(whole, 0U);
    EXPECT_GT(gaps, 0U);
    EXPECT_EQ(reported, logger.Dropped());
    EXPECT_EQ(whole + reported, static_cast<std::size_t>(lineCount));
    EXPECT_EQ(delivered.back(), '\n');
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
