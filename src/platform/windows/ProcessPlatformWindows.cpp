#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <shellapi.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "WideText.h"
#include "platform/ProcessPlatform.h"

namespace {

/// A termination signal that came while they were held; 0 when none did.
std::atomic<int> gHeldSignal{0};

extern "C" void NoteHeldSignal(int signal) {
    gHeldSignal = signal;
    // The C runtime resets the handler before it calls it: the next one must be held too.
    std::signal(signal, NoteHeldSignal);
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
}

bool ProcessPlatform::ReleaseTerminationSignals() {
    // The loop's handlers have replaced ours by now; what ours noted is the caller's to act on.
    return gHeldSignal.exchange(0) != 0;
}

void ProcessPlatform::ReturnFreedMemory() {
    // The C runtime's heap gives its unused pages back to the system.
    _heapmin();
}
