#include "platform/SystemLog.h"

#include <os/log.h>

#include <string>

// The unified log never blocks its caller; privacy is decided before the line gets here.
// It is reached without a socket and names the process itself; our subsystem and category let
// its reader pick out the plugin's lines.

namespace {

// One handle for the whole process, made on first use and kept to its end.
os_log_t PluginLog() {
    static const os_log_t log =
        os_log_create(corvane::kUnifiedLogSubsystem, corvane::kUnifiedLogCategory);
    return log;
}

}  // namespace

struct SystemLog::State {
    os_log_t log = PluginLog();
};

SystemLog::SystemLog(std::string /*identity*/, std::string /*socketPath*/)
    : mState(std::make_unique<State>()) {}

SystemLog::~SystemLog() = default;

void SystemLog::Send(std::string_view line) {
    const std::string text(line);
    os_log(mState->log, "%{public}s", text.c_str());
}
