#include <unistd.h>

#include "SocketPlatform.h"

SocketHandle SocketPlatform::Open(int type) {
    return ::socket(AF_INET, type, 0);
}

void SocketPlatform::Close(SocketHandle handle) {
    ::close(handle);
}
