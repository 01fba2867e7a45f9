#include "platform/LoopSocketPlatform.h"

void LoopSocketPlatform::EndConnection(asio::ip::tcp::socket& socket) {
    // A pending read outlives the library's shutdown of the socket here; closing it ends it.
    asio::error_code ignored;
    socket.close(ignored);
}

bool LoopSocketPlatform::Release(LoopDatagramSocket& socket) {
    asio::error_code error;
    socket.release(error);
    if (!error) {
        return true;
    }
    // A socket tied to the completion port cannot be taken back under Wine and before
    // Windows 8.1: only its receive is cancelled.
    socket.cancel(error);
    return false;
}
