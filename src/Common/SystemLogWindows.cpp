#include <windows.h>

#include <string>

#include "SystemLog.h"
#include "WideText.h"

// The debugger output stream, one call per line: the event log needs a source registered by an
// installer, which a plugin folder copied into place does not have. The logger writes the same
// lines to standard error.

SystemLog::SystemLog(const char* identity) : mIdentity(identity) {}

SystemLog::~SystemLog() = default;

void SystemLog::Send(std::string_view line) {
    std::string text(mIdentity);
    text.append(": ").append(line).push_back('\n');
    OutputDebugStringW(WideText::FromUtf8(text).c_str());
}
