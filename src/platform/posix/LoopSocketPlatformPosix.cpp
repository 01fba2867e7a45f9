#include "platform/LoopSocketPlatform.h"

void LoopSocketPlatform::EndConnection(asio::ip::tcp::socket&) {
    // The library's shutdown of the socket already ends a pending read here.
}

bool LoopSocketPlatform::Release(LoopDatagramSocket& socket) {
    asio::error_code ignored;  // not open: nothing to take back, nothing to close
    socket.release(ignored);
    return true;
}
