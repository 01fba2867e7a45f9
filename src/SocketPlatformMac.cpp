/*
 * macOS suppresses SIGPIPE through an option on the descriptor, so DisableSigpipe has to run
 * before a socket's first send, and SendFlags adds nothing.
 */
#include <sys/socket.h>

#include <cerrno>

#include "SocketPlatform.h"

void SocketPlatform::DisableSigpipe(int descriptor) {
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
}

int SocketPlatform::SendFlags() {
    return 0;
}

int SocketPlatform::LastError() {
    return errno;
}

bool SocketPlatform::IsRefused(int error) {
    return error == ECONNREFUSED;
}
