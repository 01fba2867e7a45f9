#pragma once

#include <memory>
#include <string_view>

/// The platform's system log. Sending never blocks: a line the log cannot take at once is
/// dropped, and a log that is not there is not looked for again on every line.
class SystemLog {
public:
    explicit SystemLog(const char* identity);
    ~SystemLog();

    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    /// Records one line (without its line end) at the default level.
    void Send(std::string_view line);

private:
    /// What the platform's log needs; each platform's source defines it.
    struct State;
    std::unique_ptr<State> mState;
};
