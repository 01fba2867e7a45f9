#include "platform/SocketPlatform.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

SocketHandle SocketPlatform::Open(int type) {
    return ::socket(AF_INET, type, 0);
}

void SocketPlatform::Close(SocketHandle handle) {
    ::close(handle);
}

int SocketPlatform::TakePendingError(SocketHandle handle) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return 0;
    }
    return error;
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

bool SocketPlatform::IsRefused(int error) {
    return error == ECONNREFUSED;
}
