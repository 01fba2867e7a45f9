/*
 * Starts a program with fork and execve and follows it from threads of its own. A reaper waits for
 * the process and records its status and usage; when output is captured, a reader also polls the
 * pipes and passes the bytes to the kept text and the line handler. Both publish their results
 * under mMutex and notify mChanged, on which the waiting methods sleep. The reaper wakes the
 * reader through the mExited pipe, and WaitForExit reports a status only when both the process and
 * its output are done.
 */
#include "devkit/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace {

/// The most one read takes from a pipe.
constexpr std::size_t kReadSize = 65536;

// Copies our environment without the overridden names, then appends the overrides. The comparison
// includes the equals sign, so overriding HOME compares the five characters "HOME=" and leaves
// HOMEPAGE=x in place.
std::vector<std::string> BuildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : overrides) {
            replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        result.push_back(name);
        result.back().append("=").append(value);
    }
    return result;
}

// The pointers lead into the strings of `texts`, so that vector must outlive the result and stay
// unchanged. The null at the end is how execve finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void MakePipe(int descriptors[2]) {
    if (pipe(descriptors) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    // Both ends close at exec, so the new program keeps none of them. The copies dup2 makes on its
    // stdout and stderr do not carry the flag and stay open.
    fcntl(descriptors[0], F_SETFD, FD_CLOEXEC);
    fcntl(descriptors[1], F_SETFD, FD_CLOEXEC);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& arguments)
    : ChildProcess(path, arguments, Options{}) {}

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& arguments,
                           const Options& options)
    : mOnLine(options.onLine), mKeepOutput(options.keepOutput) {
    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    std::vector<std::string> argumentTexts{path};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Pointers(argumentTexts);
    std::vector<std::string> environmentTexts = BuildEnvironment(options.environment);
    std::vector<char*> envp = Pointers(environmentTexts);

    const bool toFile = !options.outputPath.empty();
    // When several options are set, closeOutput wins, then outputPath, then inheritOutput. A
    // stderrDescriptor counts only while stdout is captured.
    const bool captureStdout = !options.inheritOutput && !options.closeOutput && !toFile;
    const bool captureStderr = captureStdout && options.stderrDescriptor < 0;
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (captureStdout) {
        MakePipe(outPipe);
    }
    if (captureStderr) {
        MakePipe(errPipe);
    }
    mPid = fork();
    if (mPid < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (mPid == 0) {
        // The child's input is at its end from the start, so it cannot take what is typed for us.
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        if (options.closeOutput) {
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
        } else if (captureStdout) {
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(captureStderr ? errPipe[1] : options.stderrDescriptor, STDERR_FILENO);
        } else if (toFile) {
            // Opened before the chdir below, so a relative outputPath counts from our directory,
            // not from workingDirectory.
            const int file = open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0) {
                // _exit skips the exit handlers and stdio buffers copied from the parent, which
                // exit would run and flush a second time.
                _exit(127);
            }
            dup2(file, STDOUT_FILENO);
            dup2(file, STDERR_FILENO);
            close(file);
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(127);
        }
        // execve does not search PATH, and a relative `path` counts from the directory just
        // changed to. It returns only when it fails.
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Without a capture no reader runs to set this, and WaitForExit would never see the output as
    // done.
    mOutputDone = !captureStdout;
    if (captureStdout) {
        // While we held a write end ourselves, the reader would never see the end of the stream.
        close(outPipe[1]);
        mStdout = outPipe[0];
        if (captureStderr) {
            close(errPipe[1]);
            mStderr = errPipe[0];
        }
        // Made before either thread starts, since the reader polls one end and the reaper writes
        // to the other.
        MakePipe(mExited);
        mReader = std::thread(&ChildProcess::ReadOutput, this);
    }
    mReaper = std::thread(&ChildProcess::Reap, this);
}

// The zero wait only asks whether all is done. The reaper is joined first, because its byte in
// mExited lets the reader finish; the pipe is closed once neither thread can use it.
ChildProcess::~ChildProcess() {
    if (!WaitForExit(std::chrono::milliseconds(0))) {
        Signal(SIGKILL);
    }
    mReaper.join();
    if (mReader.joinable()) {
        mReader.join();
        close(mExited[0]);
        close(mExited[1]);
    }
}

void ChildProcess::Reap() {
    int status = 0;
    rusage usage{};
    while (wait4(mPid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // A process ended by SIGKILL, signal 9, gives 137.
    const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = result;
        mUsage = ProcessStats::Usage{seconds(usage.ru_utime) + seconds(usage.ru_stime),
                                     usage.ru_nvcsw + usage.ru_nivcsw, usage.ru_maxrss};
        mChanged.notify_all();
    }
    // Without a capture the descriptor is still -1 and nobody needs waking. The byte is never
    // read, so the pipe stays readable from here on.
    if (mExited[1] >= 0) {
        const char exited = 1;
        while (write(mExited[1], &exited, 1) < 0 && errno == EINTR) {
        }
    }
}

void ChildProcess::ReadOutput() {
    // The capture ends when the process has exited, not when its pipes close: a process it
    // started may hold them open for as long as it likes.
    pollfd descriptors[3] = {{mStdout, POLLIN, 0}, {mStderr, POLLIN, 0}, {mExited[0], POLLIN, 0}};
    std::string* targets[2] = {&mStdoutText, &mStderrText};
    const Stream streams[2] = {Stream::Output, Stream::Error};
    std::string pending[2];
    // poll skips an entry with a negative descriptor, so a finished stream no longer wakes the
    // loop. The same holds from the start for a stderr that is not captured.
    const auto end = [&](int i) {
        close(descriptors[i].fd);
        descriptors[i].fd = -1;
        if (mOnLine && !pending[i].empty()) {
            mOnLine(streams[i], pending[i]);
        }
    };
    bool exited = false;
    while ((descriptors[0].fd >= 0 || descriptors[1].fd >= 0) && !exited) {
        if (poll(descriptors, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Noted before the reads, so this round still takes what is ready and the loop ends after
        // it.
        exited = descriptors[2].revents != 0;
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a closed pipe may report only a hang-up,
            // and the read returning 0 is what ends the stream.
            if (descriptors[i].fd >= 0 && descriptors[i].revents != 0 &&
                ReadOnce(descriptors[i].fd, *targets[i], streams[i], pending[i], kReadSize) == 0) {
                end(i);
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (descriptors[i].fd < 0) {
            continue;
        }
        // What the process wrote before it exited is in the pipe by now: that much is read, and
        // no more is waited for.
        int available = 0;
        if (ioctl(descriptors[i].fd, FIONREAD, &available) != 0) {
            available = 0;
        }
        auto left = static_cast<std::size_t>(available);
        // Reading past the counted bytes could block on a pipe that another process holds open.
        // With 100000 bytes available, one read takes at most 65536 and the next the remaining
        // 34464.
        while (left > 0) {
            const std::size_t count =
                ReadOnce(descriptors[i].fd, *targets[i], streams[i], pending[i], left);
            left = count == 0 ? 0 : left - count;
        }
        end(i);
    }
    // Set after the last line has gone to mOnLine, so when WaitForExit reports a status the
    // handler has seen everything.
    std::lock_guard<std::mutex> lock(mMutex);
    mOutputDone = true;
    mChanged.notify_all();
}

std::size_t ChildProcess::ReadOnce(int descriptor, std::string& target, Stream stream,
                                   std::string& pending, std::size_t most) {
    char buffer[kReadSize];
    ssize_t count = 0;
    do {
        count = read(descriptor, buffer, std::min(most, sizeof(buffer)));
    } while (count < 0 && errno == EINTR);
    // A failed read counts as the end of the stream, just like 0.
    if (count <= 0) {
        return 0;
    }
    const auto size = static_cast<std::size_t>(count);
    // The lock covers only the append. mOnLine runs without it, so a handler may itself call
    // Stdout or Signal.
    if (mKeepOutput) {
        std::lock_guard<std::mutex> lock(mMutex);
        target.append(buffer, size);
        mChanged.notify_all();
    }
    if (mOnLine) {
        PassLines(stream, pending, std::string_view(buffer, size));
    }
    return size;
}

// With "a" pending, the data "b\ncd" hands on "ab" and leaves "cd" pending. mOnLine must be set.
void ChildProcess::PassLines(Stream stream, std::string& pending, std::string_view data) {
    // Only the new bytes are searched: an unfinished line is never looked through again.
    for (std::size_t end = data.find('\n'); end != std::string_view::npos; end = data.find('\n')) {
        AppendToLine(stream, pending, data.substr(0, end));
        mOnLine(stream, pending);
        pending.clear();
        data.remove_prefix(end + 1);
    }
    AppendToLine(stream, pending, data);
}

void ChildProcess::AppendToLine(Stream stream, std::string& pending, std::string_view part) {
    const auto continuation = [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
    };
    pending.append(part);
    // A line of exactly kLongestLine bytes stays whole, and pending[cut] always exists below. If a
    // three-byte character starts at index 65535, the byte at 65536 is a continuation, so the cut
    // moves back to 65535 and the character opens the next piece. Three steps back suffice, as a
    // UTF-8 character has at most three continuation bytes.
    while (pending.size() > kLongestLine) {
        std::size_t cut = kLongestLine;
        // The next piece starts with a whole UTF-8 character, where the bytes make one.
        for (int back = 0; back < 3 && cut > 1 && continuation(pending[cut]); ++back) {
            --cut;
        }
        mOnLine(stream, pending.substr(0, cut));
        pending.erase(0, cut);
    }
}

// Nothing is returned also when the process has exited but its output is still being read. The
// status is kept, so later calls give it again.
std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    const bool done =
        mChanged.wait_for(lock, limit, [this] { return mStatus.has_value() && mOutputDone; });
    return done ? mStatus : std::nullopt;
}

std::optional<ProcessStats::Usage> ChildProcess::FinalUsage() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mUsage;
}

void ChildProcess::Signal(int signal) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Once a process is reaped, its number may be given to another one.
    if (!mStatus) {
        kill(mPid, signal);
    }
}

// `stream` selects the text to search. Each wake searches all of it, so text that came before the
// call, or split over two reads, is found. The process ending does not cut the wait short.
bool ChildProcess::WaitFor(std::string ChildProcess::*stream, const std::string& text,
                           std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, limit,
                             [&] { return (this->*stream).find(text) != std::string::npos; });
}

bool ChildProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds limit) {
    return WaitFor(&ChildProcess::mStderrText, text, limit);
}

bool ChildProcess::WaitForStdout(const std::string& text, std::chrono::milliseconds limit) {
    return WaitFor(&ChildProcess::mStdoutText, text, limit);
}

std::string ChildProcess::Stdout() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStdoutText;
}

std::string ChildProcess::Stderr() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStderrText;
}
