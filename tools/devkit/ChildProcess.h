#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "devkit/ProcessStats.h"

/// A program started with its standard output and error captured, and waited for with a
/// bounded time-out. Killed when the object goes away while it still runs. It is tracked by its
/// process, not by its output: once it has exited, what it wrote is read and the capture ends,
/// even when a process it started still holds the pipes open.
class ChildProcess {
public:
    enum class Stream { Output, Error };
    /// The most a LineHandler is given at once: what the capture holds of a line.
    static constexpr std::size_t kLongestLine = 65536;
    /// Sees one line of captured output, without its line feed; a line longer than
    /// kLongestLine comes in pieces of at most that many bytes, cut between UTF-8 characters.
    using LineHandler = std::function<void(Stream stream, const std::string& line)>;

    struct Options {
        std::string workingDirectory;                                  ///< empty: ours
        std::vector<std::pair<std::string, std::string>> environment;  ///< added or replaced
        bool inheritOutput = false;  ///< share our stdout/stderr instead of capturing them
        std::string outputPath;      ///< non-empty: stdout and stderr go to this file instead
        LineHandler onLine;          ///< called on the reader thread as lines arrive (and a last
                                     ///< unterminated one at the end)
        bool closeOutput = false;    ///< start the child with stdout and stderr closed
        int stderrDescriptor = -1;   ///< when set, the child's stderr instead of a capture
        bool keepOutput = true;      ///< keep all output for Stdout, Stderr and their waits;
                                     ///< false: it only passes to onLine
    };

    /// Starts `path` with `arguments` (without the program name). Raises std::system_error when
    /// the process cannot be created; a program that cannot be executed exits with 127.
    ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                 const Options& options);
    ChildProcess(const std::string& path, const std::vector<std::string>& arguments);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return mPid; }

    /// The exit status once the process has ended and the output it wrote is read, within
    /// `limit`; 128 + signal number when a signal ended it.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);

    /// What the kernel counted for the process, once it has been reaped: its CPU time, its
    /// context switches and its peak resident memory (ru_maxrss, in KiB on Linux).
    std::optional<ProcessStats::Usage> FinalUsage() const;

    /// Sends `signal` unless the process has already been reaped.
    void Signal(int signal);

    /// Waits until the captured standard error (or output) holds `text` (never without
    /// keepOutput).
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds limit);
    bool WaitForStdout(const std::string& text, std::chrono::milliseconds limit);

    std::string Stdout() const;
    std::string Stderr() const;

private:
    pid_t mPid = -1;
    int mStdout = -1;
    int mStderr = -1;
    int mExited[2] = {-1, -1};  ///< the reaper tells the reader that the process has ended

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::string mStdoutText;
    std::string mStderrText;
    std::optional<int> mStatus;
    std::optional<ProcessStats::Usage> mUsage;
    bool mOutputDone = false;
    std::thread mReader;
    std::thread mReaper;
    LineHandler mOnLine;
    bool mKeepOutput = true;

    void ReadOutput();
    /// Reads at most `most` bytes once; how many, 0 when the stream has ended.
    std::size_t ReadOnce(int descriptor, std::string& target, Stream stream, std::string& pending,
                         std::size_t most);
    /// Hands the lines `data` completes to mOnLine, and keeps its unfinished end in `pending`.
    void PassLines(Stream stream, std::string& pending, std::string_view data);
    /// Adds `part` of a line to `pending`, handing on pieces while it holds more than
    /// kLongestLine bytes.
    void AppendToLine(Stream stream, std::string& pending, std::string_view part);
    void Reap();
    bool WaitFor(std::string ChildProcess::*stream, const std::string& text,
                 std::chrono::milliseconds limit);
};
