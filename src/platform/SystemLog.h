#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/PlatformConfig.h"

/// The platform's system log. Sending never blocks: a line the log cannot take at once is
/// dropped, and a log that is not there is looked for again at most about once a second, never
/// on every line. Outside text in a line is marked as LogPrivacy says.
class SystemLog {
public:
    /// Records lines under `identity`. `socketPath` is where the log reader listens, on the
    /// platforms whose log is reached through a socket.
    explicit SystemLog(std::string identity,
                       std::string socketPath = corvane::kSystemLogSocketPath);
    ~SystemLog();

    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    /// Records one line (without its line end) at the default level, its outside texts private
    /// where the log keeps them so. False when the log is there but did not take the line.
    bool Send(std::string_view line);

private:
    struct State;  // each platform's own
    std::unique_ptr<State> mState;
};
