#include "platform/SocketPlatform.h"

namespace {

// Winsock must be started once before the first socket call; it stays up for the process.
bool StartWinsock() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

}  // namespace

SocketHandle SocketPlatform::Open(int type) {
    static const bool started = StartWinsock();
    if (!started) {
        return kNoSocket;
    }
    return ::socket(AF_INET, type, 0);
}

void SocketPlatform::Close(SocketHandle handle) {
    ::closesocket(handle);
}

// Windows has no SIGPIPE: a reset peer only makes send() fail.
void SocketPlatform::DisableSigpipe(SocketHandle /*handle*/) {}

int SocketPlatform::SendFlags() {
    return 0;
}

// Windows reports a refused datagram to the next send or receive, not here; and Wine's SO_ERROR
// keeps a refusal after later datagrams went through, which would make an outage never end.
int SocketPlatform::TakePendingError(SocketHandle /*handle*/) {
    return 0;
}

int SocketPlatform::LastError() {
    return WSAGetLastError();
}

// Winsock keeps its own error number: errno says nothing about a socket call.
bool SocketPlatform::Interrupted() {
    return WSAGetLastError() == WSAEINTR;
}

void SocketPlatform::SetNoDestination() {
    WSASetLastError(WSAEDESTADDRREQ);
}

bool SocketPlatform::IsNoDestination(int error) {
    return error == WSAEDESTADDRREQ;
}

// Windows reports a datagram's "port unreachable" as a reset of the connection; Wine passes on
// the host system's refusal.
bool SocketPlatform::IsRefused(int error) {
    return error == WSAECONNRESET || error == WSAECONNREFUSED;
}
