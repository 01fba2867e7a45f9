#include <sys/socket.h>

#include "SocketPlatform.h"

void SocketPlatform::DisableSigpipe(int /*descriptor*/) {}

int SocketPlatform::SendFlags() {
    return MSG_NOSIGNAL;
}
