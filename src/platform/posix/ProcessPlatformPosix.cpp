#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/ProcessPlatform.h"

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
    return {SIGTERM, SIGINT};
}
