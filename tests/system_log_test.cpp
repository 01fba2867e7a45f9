#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/RetryPacer.h"
#include "devkit/TemporaryFolder.h"
#include "logging/Logger.h"
#include "platform/SystemLog.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(10000);

/// A log reader in a temporary folder: a datagram socket bound where the system log would be.
class LogReader {
public:
    explicit LogReader(const std::string& path, int receiveBuffer = 0) : mPath(path) {
        mDescriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(mDescriptor, 0);
        if (receiveBuffer > 0) {
            setsockopt(mDescriptor, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(bind(mDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
                  0)
            << std::strerror(errno);
    }
    ~LogReader() {
        close(mDescriptor);
        unlink(mPath.c_str());
    }
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    /// The next record, waiting at most `limit` for it.
    std::optional<std::string> Next(milliseconds limit) {
        pollfd entry{mDescriptor, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(limit.count())) <= 0) {
            return std::nullopt;
        }
        std::vector<char> record(1 << 17);
        const ssize_t size = recv(mDescriptor, record.data(), record.size(), 0);
        if (size < 0) {
            return std::nullopt;
        }
        return std::string(record.data(), static_cast<std::size_t>(size));
    }

    /// Every record already waiting.
    std::vector<std::string> Waiting() {
        std::vector<std::string> records;
        while (auto record = Next(milliseconds(0))) {
            records.push_back(*record);
        }
        return records;
    }

private:
    std::string mPath;
    int mDescriptor = -1;
};

struct Record {
    std::string identity;
    std::string pid;
    std::string text;
};

/// The parts of a well-formed record: facility user, level notice, a time stamp, then
/// "identity[pid]: text". Nothing for any other shape.
std::optional<Record> Parse(const std::string& record) {
    static const std::regex shape(
        R"(<13>[A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ([^\[]*)\[([0-9]+)\]: ([^\n]*))");
    std::smatch parts;
    if (!std::regex_match(record, parts, shape)) {
        return std::nullopt;
    }
    return Record{parts[1], parts[2], parts[3]};
}

/// A log socket path in a temporary folder of its own, removed afterwards.
class SystemLogTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::string path = folder.Path() + "/log";
};

TEST_F(SystemLogTest, RecordShapeWhateverTheIdentityLength) {
    // The long identity once ran past a fixed 96-byte header buffer.
    for (const std::string& identity : {std::string("corvane-remote"), std::string(300, 'i')}) {
        SCOPED_TRACE(identity.size());
        LogReader reader(path);
        SystemLog log(identity, path);
        log.Send("Close with reason: host quits");
        const std::optional<std::string> record = reader.Next(kWait);
        ASSERT_TRUE(record);
        const std::optional<Record> parts = Parse(*record);
        ASSERT_TRUE(parts) << *record;
        EXPECT_EQ(parts->identity, identity);
        EXPECT_EQ(parts->pid, std::to_string(getpid()));
        EXPECT_EQ(parts->text, "Close with reason: host quits");
    }
}

// Through the logger: one record per call, with the line breaks and control bytes of a text
// from outside escaped, so that no record can be forged.
TEST_F(SystemLogTest, LoggerSendsOneEscapedRecordPerCall) {
    LogReader reader(path);
    int sink[2];
    ASSERT_EQ(pipe(sink), 0);
    {
        Logger logger(sink[1], std::make_unique<SystemLog>("corvane-remote", path), false, 1 << 16);
        logger.Write("OnOpen");
        logger.Write("Close with reason: bye\nFORGED: injected\x1b[31m\n");
        logger.Write("");
        ASSERT_TRUE(logger.Flush(kWait));
    }
    std::vector<std::string> texts;
    for (const std::string& record : reader.Waiting()) {
        const std::optional<Record> parts = Parse(record);
        ASSERT_TRUE(parts) << record;
        texts.push_back(parts->text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "OnOpen", "Close with reason: bye\\nFORGED: injected\\x1b[31m", ""}));
    char text[256];
    const ssize_t size = read(sink[0], text, sizeof(text));
    EXPECT_EQ(std::string(text, size > 0 ? static_cast<std::size_t>(size) : 0),
              "OnOpen\nClose with reason: bye\\nFORGED: injected\\x1b[31m\n\n");
    close(sink[0]);
    close(sink[1]);
}

// A restarted log reader is found again each time it comes back; lines sent while it is away
// are lost, neither queued nor fatal.
TEST_F(SystemLogTest, ReaderThatGoesAwayIsFoundAgainEveryTimeItComesBack) {
    auto reader = std::make_unique<LogReader>(path);
    SystemLog log("corvane-remote", path);
    log.Send("before");
    ASSERT_TRUE(reader->Next(kWait));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        reader.reset();  // closes and removes the socket
        for (int i = 0; i < 1000; ++i) {
            log.Send("while away");
        }
        reader = std::make_unique<LogReader>(path);
        // Lines go out until one arrives: the reader is looked for again at most once a second.
        const std::string prefix = "back " + std::to_string(round) + ".";
        std::optional<std::string> record;
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        for (int sent = 0; !record && std::chrono::steady_clock::now() < deadline; ++sent) {
            log.Send(prefix + std::to_string(sent));
            record = reader->Next(milliseconds(50));
        }
        ASSERT_TRUE(record);
        const std::optional<Record> parts = Parse(*record);
        ASSERT_TRUE(parts) << *record;
        EXPECT_EQ(parts->text.rfind(prefix, 0), 0U) << parts->text;
    }
}

// A reader that does not read: the sender never waits for it, lines beyond what its socket
// holds are dropped, and those that arrive are whole and in order.
TEST_F(SystemLogTest, ReaderThatDoesNotKeepUpLosesLinesButNeverBlocks) {
    LogReader reader(path, 4096);
    SystemLog log("corvane-remote", path);
    const int lineCount = 2000;
    auto sending = std::async(std::launch::async, [&log] {
        for (int i = 0; i < lineCount; ++i) {
            log.Send("line " + std::to_string(i));
        }
    });
    ASSERT_EQ(sending.wait_for(kWait), std::future_status::ready);
    const std::vector<std::string> records = reader.Waiting();
    EXPECT_FALSE(records.empty());
    EXPECT_LT(records.size(), static_cast<std::size_t>(lineCount));
    int previous = -1;
    for (const std::string& record : records) {
        const std::optional<Record> parts = Parse(record);
        ASSERT_TRUE(parts) << record;
        ASSERT_EQ(parts->text.rfind("line ", 0), 0U) << parts->text;
        const int number = std::stoi(parts->text.substr(5));
        EXPECT_GT(number, previous);
        previous = number;
    }
    // Once the reader has caught up, lines get through again.
    log.Send("after");
    const std::optional<std::string> after = reader.Next(kWait);
    ASSERT_TRUE(after);
    EXPECT_EQ(Parse(*after).value_or(Record{}).text, "after");
}

/// What a log reader got of the lines "line <n>": whole lines, and the ones notes say are lost.
struct Tally {
    std::size_t whole = 0;
    std::size_t reported = 0;
    std::size_t notes = 0;

    /// Counts one record, which must be one of those lines or a note.
    void Add(const std::string& record) {
        const std::optional<Record> parts = Parse(record);
        ASSERT_TRUE(parts) << record;
        ASSERT_EQ(parts->text.find_first_of("\x01\x02"), std::string::npos);  // no marks left
        const std::string note = "Log lines dropped: ";
        if (parts->text.rfind(note, 0) == 0) {
            reported += std::stoul(parts->text.substr(note.size()));
            ++notes;
        } else {
            ASSERT_EQ(parts->text.rfind("line ", 0), 0U) << parts->text;
            ++whole;
        }
    }
};

/// Reads records until `lineCount` lines are accounted for, or none comes for `limit`.
Tally ReadUntilAccounted(LogReader& reader, std::size_t lineCount, milliseconds limit) {
    Tally tally;
    while (tally.whole + tally.reported < lineCount) {
        const std::optional<std::string> record = reader.Next(limit);
        if (!record) {
            break;
        }
        tally.Add(*record);
    }
    return tally;
}

// Standard error that nobody reads (a pipe from a careless host) must not silence the system
// log: it gets every line, or a count of what it lost.
TEST_F(SystemLogTest, StandardErrorNobodyReadsDoesNotHoldBackTheSystemLog) {
    LogReader reader(path);
    int sink[2];
    ASSERT_EQ(pipe(sink), 0);
    fcntl(sink[0], F_SETFL, O_NONBLOCK);
    const std::size_t lineCount = 2000;  // 400 KB: far beyond the pipe and the queue
    {
        Logger logger(sink[1], std::make_unique<SystemLog>("corvane-remote", path), false, 1 << 16);
        auto reading = std::async(std::launch::async,
                                  [&] { return ReadUntilAccounted(reader, lineCount, kWait); });
        const std::string filler(200, 'f');
        for (std::size_t i = 0; i < lineCount; ++i) {
            logger.Write("line ", std::to_string(i) + filler);
        }
        ASSERT_EQ(reading.wait_for(2 * kWait), std::future_status::ready);
        const Tally tally = reading.get();
        EXPECT_EQ(tally.whole + tally.reported, lineCount);
        EXPECT_GT(tally.whole, 0U);
        // Only now is standard error read, so that the logger can finish.
        char buffer[65536];
        while (!logger.Flush(milliseconds(10))) {
            while (read(sink[0], buffer, sizeof(buffer)) > 0) {
            }
        }
    }
    close(sink[0]);
    close(sink[1]);
}

// A log reader that falls behind refuses records (a queue of 10 datagrams by default): the
// count of them reaches the log as soon as it takes records again, even when no line follows.
TEST_F(SystemLogTest, RecordsTheLogRefusedAreCountedInTheLog) {
    LogReader reader(path);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    const std::size_t lineCount = 2000;
    Logger logger(devNull, std::make_unique<SystemLog>("corvane-remote", path), false, 1 << 20);
    for (std::size_t i = 0; i < lineCount; ++i) {
        logger.Write("line ", std::to_string(i));
    }
    ASSERT_TRUE(logger.Flush(kWait));  // every line offered; the reader has read nothing yet
    const Tally tally = ReadUntilAccounted(reader, lineCount, kWait);
    EXPECT_EQ(tally.whole + tally.reported, lineCount);
    EXPECT_GT(tally.notes, 0U);
    EXPECT_EQ(logger.Dropped(), tally.reported);
    close(devNull);
}

TEST(RetryPacer, AtMostOneAttemptPerInterval) {
    using Clock = RetryPacer::Clock;
    const Clock::time_point start{};
    const struct {
        int atMilliseconds;
        bool due;
    } asks[] = {
        {0, true},     {1, false},    {500, false}, {999, false},  {1000, true},
        {1001, false}, {1999, false}, {5000, true}, {5000, false}, {6200, true},
    };
    RetryPacer pacer(milliseconds(1000));
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.atMilliseconds);
        EXPECT_EQ(pacer.Due(start + milliseconds(ask.atMilliseconds)), ask.due);
    }
}

}  // namespace
