/*
 * Opens and closes IPv4 sockets through the POSIX calls; LastError reads errno, so ask for it
 * before another call overwrites it.
 */
#include "SocketPlatform.h"

#include <unistd.h>

#include <cerrno>

SocketHandle SocketPlatform::Open(int type) {
    return ::socket(AF_INET, type, 0);
}

void SocketPlatform::Close(SocketHandle handle) {
    ::close(handle);
}

int SocketPlatform::LastError() {
    return errno;
}

bool SocketPlatform::IsRefused(int error) {
    return error == ECONNREFUSED;
}
