#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ChildProcess.h"
#include "devkit/TemporaryFolder.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

/// Far below the 30 s the grandchildren below live, far above a slow start on a loaded machine.
constexpr milliseconds kBound(10000);

/// A shell program that leaves a grandchild holding its output: the grandchild's pid is the
/// first line it prints.
std::string LeavesASleeper(const std::string& sleeper, const std::string& rest) {
    return sleeper + " & echo $!\n" + rest;
}

/// Ends the grandchild whose pid is the first line of `output`.
void KillFirstLine(const std::string& output) {
    const pid_t pid = static_cast<pid_t>(std::stol(output.substr(0, output.find('\n'))));
    kill(pid, SIGKILL);
}

TEST(ChildProcess, AnExitIsSeenAtOnceWhateverItsChildrenHoldOpen) {
    const struct {
        const char* name;
        const char* sleeper;
    } cases[] = {
        {"plain", "sleep 30"},
        {"deaf to SIGTERM", "(trap '' TERM; exec sleep 30)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> lines;
        ChildProcess::Options options;
        options.onLine = [&lines](ChildProcess::Stream, const std::string& line) {
            lines.push_back(line);
        };
        const auto start = Clock::now();
        ChildProcess child("/bin/sh",
                           {"-c", LeavesASleeper(test.sleeper, "echo done; printf last; exit 4")},
                           options);
        EXPECT_EQ(child.WaitForExit(kBound), 4);
        EXPECT_LT(Clock::now() - start, kBound);
        // What the child wrote before it exited is all there, its last unterminated line too.
        const std::string output = child.Stdout();
        EXPECT_NE(output.find("done\nlast"), std::string::npos) << output;
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "done");
        EXPECT_EQ(lines[2], "last");
        KillFirstLine(output);
    }
}

TEST(ChildProcess, GoesAwayAtOnceWhileAGrandchildHoldsTheOutput) {
    const auto start = Clock::now();
    std::string output;
    {
        auto child = std::make_unique<ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", LeavesASleeper("sleep 30", "exec sleep 30")});
        ASSERT_TRUE(child->WaitForStdout("\n", kBound));
        output = child->Stdout();
        child.reset();  // kills the child; the grandchild still holds the pipes
    }
    EXPECT_LT(Clock::now() - start, kBound);
    KillFirstLine(output);
}

TEST(ChildProcess, LongLinesComeInPiecesAndNothingIsKeptWhenAsked) {
    constexpr std::size_t kLongest = ChildProcess::kLongestLine;
    const std::string euro = "\xe2\x82\xac";  // three bytes of UTF-8
    const struct {
        const char* name;
        std::string written;
        std::vector<std::string> lines;
    } cases[] = {
        {"a line of the longest length",
         std::string(kLongest, 'a') + "\nb\n",
         {std::string(kLongest, 'a'), "b"}},
        {"a line twice as long and more",
         std::string(2 * kLongest + 5, 'a') + "\n",
         {std::string(kLongest, 'a'), std::string(kLongest, 'a'), "aaaaa"}},
        {"a cut that would split a character",
         std::string(kLongest - 1, 'a') + euro + "b\nc",
         {std::string(kLongest - 1, 'a'), euro + "b", "c"}},
        {"no line end before the exit",
         std::string(kLongest + 1, 'a'),
         {std::string(kLongest, 'a'), "a"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const std::string file = folder.Write("written", test.written);
        std::vector<std::string> lines;
        ChildProcess::Options options;
        options.keepOutput = false;
        options.onLine = [&lines](ChildProcess::Stream, const std::string& line) {
            lines.push_back(line);
        };
        ChildProcess child("/bin/cat", {file}, options);
        EXPECT_EQ(child.WaitForExit(kBound), 0);
        EXPECT_EQ(lines, test.lines);
        EXPECT_EQ(child.Stdout(), "");
    }
}

TEST(ChildProcess, TheFinalUsageIsTheChildsOwn) {
    // A child whose shell holds 64 MiB: the peak is the child's (with what it waited for), not
    // the test's.
    ChildProcess child("/bin/sh",
                       {"-c", "head -c 67108864 /dev/zero | tr '\\0' a | (x=$(cat); echo ${#x})"});
    ASSERT_EQ(child.WaitForExit(kBound), 0);
    EXPECT_EQ(child.Stdout(), "67108864\n");
    const auto usage = child.FinalUsage();
    ASSERT_TRUE(usage);
    EXPECT_GT(usage->peakRssKiB, 64 * 1024);
    EXPECT_GT(usage->cpuSeconds, 0.0);
}

}  // namespace
