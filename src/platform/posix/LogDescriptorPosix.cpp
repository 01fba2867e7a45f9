#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/RetryInterrupted.h"
#include "platform/LogDescriptor.h"

int LogDescriptor::StandardError() {
    return STDERR_FILENO;
}

long LogDescriptor::WriteSome(int descriptor, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t written =
            RetryInterrupted([&] { return ::write(descriptor, data, size); }, InterruptedCall);
        if (written >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return static_cast<long>(written);
        }
        // A would-block is a wait: the lines queued meanwhile are the ones dropped and counted.
        pollfd entry{descriptor, POLLOUT, 0};
        if (RetryInterrupted([&] { return poll(&entry, 1, -1); }, InterruptedCall) < 0) {
            return -1;
        }
    }
}
