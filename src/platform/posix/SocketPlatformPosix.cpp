/*
 * Wraps the POSIX socket calls and reports failures through errno, which later calls may
 * overwrite, so ask LastError or Interrupted right after the failed call.
 */
#include "platform/SocketPlatform.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

SocketHandle SocketPlatform::Open(int type) {
    // A failed socket() returns -1, which equals kNoSocket, so the result needs no translation.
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

// EWOULDBLOCK may differ from EAGAIN; macOS answers ENOBUFS for a full interface queue.
bool SocketPlatform::WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

bool SocketPlatform::ReceiveDeafAfter(int /*error*/) {
    // A reported refusal is cleared from the socket, so a later receive can still report the next.
    return false;
}
