#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/GrowingText.h"

/// Standard output (descriptor 1), or `descriptor` (standard error), redirected into a pipe while
/// the object lives. A thread drains the pipe, so writers never block on a full pipe and a test
/// can wait for a line to appear.
class StdoutCapture {
public:
    explicit StdoutCapture(int descriptor = STDOUT_FILENO) : mDescriptor(descriptor) {
        int ends[2];
        if (pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        Flush();
        mSaved = fcntl(mDescriptor, F_DUPFD_CLOEXEC, 0);
        dup2(ends[1], mDescriptor);
        close(ends[1]);
        mReadEnd = ends[0];
        mReader = std::thread([this] { Drain(); });
    }

    ~StdoutCapture() { Finish(); }

    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    /// Waits until the captured text holds `text`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
        return mText.WaitFor(text, limit);
    }

    /// Restores standard output and returns everything written meanwhile.
    std::string Finish() {
        if (mSaved >= 0) {
            Flush();
            dup2(mSaved, mDescriptor);  // drops the last write end: the reader sees the end
            close(mSaved);
            mSaved = -1;
            mReader.join();
            close(mReadEnd);
        }
        return mText.Text();
    }

private:
    int mDescriptor;
    int mSaved = -1;
    int mReadEnd = -1;
    std::thread mReader;
    GrowingText mText;

    static void Flush() {
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }

    void Drain() {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(mReadEnd, buffer, sizeof(buffer))) != 0) {
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                break;
            }
            mText.Append(buffer, static_cast<std::size_t>(count));
        }
    }
};
