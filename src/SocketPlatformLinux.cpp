/*
 * Linux suppresses SIGPIPE on each send through a flag, so the descriptor itself needs no
 * preparation.
 */
#include <sys/socket.h>

#include <cerrno>

#include "SocketPlatform.h"

void SocketPlatform::DisableSigpipe(int /*descriptor*/) {}

int SocketPlatform::SendFlags() {
    return MSG_NOSIGNAL;
}

int SocketPlatform::LastError() {
    return errno;
}

bool SocketPlatform::IsRefused(int error) {
    return error == ECONNREFUSED;
}
