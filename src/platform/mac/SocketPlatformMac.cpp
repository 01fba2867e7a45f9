/*
 * Suppresses SIGPIPE once per socket through an option, so sends need no flag.
 */
#include "platform/SocketPlatform.h"

void SocketPlatform::DisableSigpipe(SocketHandle handle) {
    const int on = 1;
    setsockopt(handle, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
}

int SocketPlatform::SendFlags() {
    return 0;
}
