#include "platform/SystemLog.h"

#include <os/log.h>

#include <string>

// The unified log never blocks its caller; privacy is decided before the line gets here.
// It is reached without a socket and names the process itself.

struct SystemLog::State {};

SystemLog::SystemLog(std::string /*identity*/, std::string /*socketPath*/)
    : mState(std::make_unique<State>()) {}

SystemLog::~SystemLog() = default;

void SystemLog::Send(std::string_view line) {
    const std::string text(line);
    os_log(OS_LOG_DEFAULT, "%{public}s", text.c_str());
}
