// Starts the program on the rest of its command line the way a host without a console starts
// a plugin on Windows: no standard input, output or error, and no console window. Waits for it
// and exits with its exit code (125 when it cannot be started).
#include <windows.h>

#include <cwchar>

namespace {

/// The command line after the first argument, as it was given. The program name ends at its
/// closing quote, or at the first blank when it is not quoted.
wchar_t* RestOfCommandLine(wchar_t* line) {
    if (*line == L'"') {
        line = std::wcschr(line + 1, L'"');
        line = line != nullptr ? line + 1 : nullptr;
    } else {
        line += std::wcscspn(line, L" \t");
    }
    if (line == nullptr) {
        return nullptr;
    }
    line += std::wcsspn(line, L" \t");
    return *line != L'\0' ? line : nullptr;
}

}  // namespace

int main() {
    wchar_t* command = RestOfCommandLine(GetCommandLineW());
    if (command == nullptr) {
        return 125;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;  // and every one of them null
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        return 125;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
