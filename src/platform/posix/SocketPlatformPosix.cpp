/*
 * Answers socket questions with plain system calls and errno. A failed call leaves its reason in
 * errno, which LastError and Interrupted read, so ask them on the same thread before another call
 * overwrites it.
 */
#include "platform/SocketPlatform.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

SocketHandle SocketPlatform::Open(int type) {
    return ::socket(AF_INET, type, 0);
}

void SocketPlatform::Close(SocketHandle handle) {
    ::close(handle);
}

int SocketPlatform::LastError() {
    return errno;
}

bool SocketPlatform::Interrupted() {
    return errno == EINTR;
}

void SocketPlatform::SetNoDestination() {
    errno = EDESTADDRREQ;
}

bool SocketPlatform::IsNoDestination(int error) {
    return error == EDESTADDRREQ;
}

std::string SocketPlatform::ErrorText(int error) {
    return std::generic_category().message(error);
}

bool SocketPlatform::IsRefused(int error) {
    return error == ECONNREFUSED;
}

// Reading SO_ERROR also clears it, so a second call returns 0 unless a new error has come in
// between.
int SocketPlatform::TakeWaitingError(SocketHandle handle) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return 0;
    }
    return error;
}

// EWOULDBLOCK may differ from EAGAIN; macOS answers ENOBUFS for a full interface queue.
bool SocketPlatform::WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

bool SocketPlatform::WaitWritable(SocketHandle handle, int milliseconds) {
    pollfd descriptor{handle, POLLOUT, 0};
    // Fixed once, so that signals cannot stretch the wait: 100 ms interrupted after 30 goes on for
    // at most 70.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Clamped at 0 because poll takes a negative timeout as endless.
        const int ready =
            ::poll(&descriptor, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR) {
            // Also true when poll reports only an error or hang-up; false on timeout or failure.
            return ready > 0;
        }
    }
}

bool SocketPlatform::ReceiveDeafAfter(int /*error*/) {
    return false;
}
