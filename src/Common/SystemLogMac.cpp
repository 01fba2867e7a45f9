#include "Common/SystemLog.h"

#include <os/log.h>

#include <string>

// The unified log never blocks its caller; privacy is decided before the line gets here.

SystemLog::SystemLog(const char* identity) : mIdentity(identity) {}

SystemLog::~SystemLog() = default;

bool SystemLog::Connect() {
    return true;
}

void SystemLog::Send(std::string_view line) {
    const std::string text(line);
    os_log(OS_LOG_DEFAULT, "%{public}s", text.c_str());
}
