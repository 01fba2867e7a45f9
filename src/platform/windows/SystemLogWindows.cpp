#include "platform/SystemLog.h"

#include <windows.h>

#include <string>

#include "base/LogPrivacy.h"
#include "platform/windows/WideText.h"

// The debugger output stream, one call per line: the event log needs a source registered by an
// installer, which a plugin folder copied into place does not have. The logger writes the same
// lines to standard error.

struct SystemLog::State {
    std::string identity;
};

SystemLog::SystemLog(std::string identity, std::string /*socketPath*/)
    : mState(std::make_unique<State>(State{std::move(identity)})) {}

SystemLog::~SystemLog() = default;

bool SystemLog::Send(std::string_view line) {
    std::string text(mState->identity);
    text.append(": ");
    LogPrivacy::AppendUnmarked(text, line);
    text.push_back('\n');
    OutputDebugStringW(WideText::FromUtf8(text).c_str());
    return true;
}
