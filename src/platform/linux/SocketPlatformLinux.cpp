/*
 * Suppresses SIGPIPE per send: each send() must pass SendFlags(), as DisableSigpipe does nothing.
 */
#include "platform/SocketPlatform.h"

void SocketPlatform::DisableSigpipe(SocketHandle /*handle*/) {}

int SocketPlatform::SendFlags() {
    return MSG_NOSIGNAL;
}
