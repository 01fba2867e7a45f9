#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <shellapi.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "platform/ProcessPlatform.h"
#include "platform/windows/WideText.h"

namespace {

/// How long the handler of a console's close, log-off or shut-down waits for the plugin to exit
/// before it lets the system end the process: the system allows about 5 s.
constexpr DWORD kConsoleEndWaitMilliseconds = 5000;

/// A termination signal that came while they were held; 0 when none did.
std::atomic<int> gHeldSignal{0};

extern "C" void NoteHeldSignal(int signal) {
    gHeldSignal = signal;
    // The C runtime resets the handler before it calls it: the next one must be held too.
    std::signal(signal, NoteHeldSignal);
}

/// The console closed, the user logged off or the system shuts down: asks the loop to end as
/// Ctrl+Break does. Ctrl+C and Ctrl+Break are left to the C runtime's handler, which makes
/// signals of them.
BOOL WINAPI OnConsoleEnd(DWORD event) {
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;
    }
    // Runs on a thread of the system's; the signal's handler only wakes the loop.
    std::raise(SIGBREAK);
    // The system ends the process as soon as this returns: wait for main to close the
    // connection, flush the log and exit, which ends this thread too. Bounded, as the system
    // kills the process after a few seconds anyway.
    Sleep(kConsoleEndWaitMilliseconds);
    return TRUE;
}

}  // namespace

void ProcessPlatform::Prepare() {
    // A host may start us without standard handles: the logger's writes to descriptor 2 then
    // go to the null device instead of failing on a descriptor that is not there. The C
    // runtime marks such a descriptor with -2 (no console) or leaves it closed (-1).
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        const intptr_t handle = _get_osfhandle(descriptor);
        if (handle != -1 && handle != -2) {
            continue;
        }
        const int nul = _open("NUL", _O_RDWR);
        if (nul >= 0 && nul != descriptor) {
            _dup2(nul, descriptor);
            _close(nul);
        }
    }
    KeepLineEnds();
}

void ProcessPlatform::KeepLineEnds() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> ProcessPlatform::Arguments(int argc, const char* const argv[]) {
    // The host's info record holds device names in any script; the narrow argv would turn
    // letters outside the local code page into '?'.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        arguments.push_back(WideText::ToUtf8(wide[index]));
    }
    LocalFree(wide);
    return arguments;
}

std::vector<int> ProcessPlatform::TerminationSignals() {
    // The C runtime turns Ctrl+C into SIGINT and Ctrl+Break into SIGBREAK.
    return {SIGINT, SIGBREAK};
}

void ProcessPlatform::HoldTerminationSignals() {
    // Windows has no signal mask: a handler that only takes note holds the signal instead.
    for (const int signal : TerminationSignals()) {
        std::signal(signal, NoteHeldSignal);
    }
    SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
}

bool ProcessPlatform::ReleaseTerminationSignals() {
    // The loop's handlers have replaced ours by now; what ours noted is the caller's to act on.
    return gHeldSignal.exchange(0) != 0;
}

void ProcessPlatform::ReturnFreedMemory() {
    // The C runtime's heap gives its unused pages back to the system.
    _heapmin();
}
