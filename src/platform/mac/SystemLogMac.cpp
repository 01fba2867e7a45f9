#include "platform/SystemLog.h"

#include <os/log.h>

#include <string>

#include "base/LogPrivacy.h"
#include "platform/PlatformConfig.h"

// The unified log never blocks its caller. It keeps a "%s" argument private and shows a
// "%{public}s" one; its format must be a literal, hence one format per count of outside texts.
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

bool SystemLog::Send(std::string_view line) {
    const LogPrivacy::Parts split = LogPrivacy::Split(line);
    const auto& part = split.parts;
    switch (split.privateCount) {
        case 0:
            os_log(mState->log, "%{public}s", part[0].c_str());
            break;
        case 1:
            os_log(mState->log, "%{public}s%s%{public}s", part[0].c_str(), part[1].c_str(),
                   part[2].c_str());
            break;
        default:
            os_log(mState->log, "%{public}s%s%{public}s%s%{public}s", part[0].c_str(),
                   part[1].c_str(), part[2].c_str(), part[3].c_str(), part[4].c_str());
            break;
    }
    return true;
}
