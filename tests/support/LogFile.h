#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "devkit/TemporaryFolder.h"

/// A file standing in for standard error, on every platform (a pipe is POSIX's): the test
/// reads back what the logger wrote once it has flushed.
class LogFile {
public:
    LogFile() : mFile(std::fopen((mFolder.Path() + "/log").c_str(), "w+b")) {
        EXPECT_NE(mFile, nullptr);
    }
    ~LogFile() {
        if (mFile != nullptr) {
            std::fclose(mFile);
        }
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    int WriteEnd() const { return fileno(mFile); }

    /// What was written since the last call.
    std::string ReadAll() {
        std::string text;
        std::fseek(mFile, mRead, SEEK_SET);
        char buffer[4096];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof(buffer), mFile)) > 0) {
            text.append(buffer, count);
        }
        mRead += static_cast<long>(text.size());
        return text;
    }

private:
    TemporaryFolder mFolder;
    std::FILE* mFile;
    long mRead = 0;
};
