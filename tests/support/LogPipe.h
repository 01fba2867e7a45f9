#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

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
