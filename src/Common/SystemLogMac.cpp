#include "SystemLog.h"

#include <os/log.h>

#include <string>

// The unified log never blocks its caller; privacy is decided before the line gets here.

// The default log object names the process itself, so the identity is not needed here.
struct SystemLog::State {};

SystemLog::SystemLog(const char*) {}

SystemLog::~SystemLog() = default;

void SystemLog::Send(std::string_view line) {
    const std::string text(line);
    os_log(OS_LOG_DEFAULT, "%{public}s", text.c_str());
}
