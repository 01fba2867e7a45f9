#include <sys/socket.h>

#include "SocketPlatform.h"

void SocketPlatform::DisableSigpipe(int descriptor) {
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
}

int SocketPlatform::SendFlags() {
    return 0;
}
