#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include "platform/ProcessPlatform.h"

namespace {

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : ProcessPlatform::TerminationSignals()) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

void ProcessPlatform::Prepare() {
    // A host may start us with standard output or error closed: the next socket would then take
    // descriptor 1 or 2 and receive our log lines. /dev/null takes their place instead.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && open("/dev/null", O_RDWR) != descriptor) {
            break;
        }
    }
    // A log reader or peer that goes away must not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void ProcessPlatform::KeepLineEnds() {}

std::vector<std::string> ProcessPlatform::Arguments(int argc, const char* const argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

std::vector<int> ProcessPlatform::TerminationSignals() {
    // A hang-up (the terminal or session that started us went away) asks the same as SIGTERM;
    // its default action would end us without a close frame and with the log unflushed.
    return {SIGTERM, SIGINT, SIGHUP};
}

void ProcessPlatform::HoldTerminationSignals() {
    // Blocked, the signals stay pending instead of taking their default action; every thread
    // started from here inherits the block, so only the loop's thread takes them later.
    const sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool ProcessPlatform::ReleaseTerminationSignals() {
    const sigset_t set = TerminationSet();
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    bool came = false;
    for (const int signal : TerminationSignals()) {
        if (sigismember(&pending, signal) == 1) {
            // Taken here, so that it is acted on once, by the caller, like on every platform.
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signal);
            int taken = 0;
            sigwait(&one, &taken);
            came = true;
        }
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return came;
}
