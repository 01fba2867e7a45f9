#include "platform/SocketPlatform.h"

#include <windows.h>

#include "platform/windows/WideText.h"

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

std::string SocketPlatform::ErrorText(int error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length != 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
        wide.pop_back();  // the system's texts end with a line break
    }
    if (wide.empty()) {
        return "error " + std::to_string(error);
    }
    return WideText::ToUtf8(wide);
}

// Windows reports a datagram's "port unreachable" as a reset of the connection to recv and send,
// and to an overlapped receive as ERROR_PORT_UNREACHABLE; Wine passes on the host system's
// refusal to a send, and ends an overlapped receive with ERROR_CONNECTION_REFUSED.
bool SocketPlatform::IsRefused(int error) {
    return error == WSAECONNRESET || error == WSAECONNREFUSED || error == ERROR_PORT_UNREACHABLE ||
           error == ERROR_CONNECTION_REFUSED;
}

int SocketPlatform::TakeWaitingError(SocketHandle /*handle*/) {
    return 0;  // a refused datagram ends the pending receive here, and nothing else tells it
}

bool SocketPlatform::WouldBlock(int error) {
    return error == WSAEWOULDBLOCK || error == WSAENOBUFS;
}

bool SocketPlatform::WaitWritable(SocketHandle handle, int milliseconds) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(handle, &writable);
    timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return ::select(0, nullptr, &writable, nullptr, &timeout) > 0;
}

// Wine ends an overlapped receive once and never again on that socket, whatever ICMP message
// ended it: a refusal (ERROR_CONNECTION_REFUSED, seen in socket_loopback_test under Wine 8) or
// another (ERROR_HOST_UNREACHABLE for "administratively prohibited", seen in end_to_end_test;
// the network and protocol ones alike); later refusals fail the next send. Windows' own refusal
// (ERROR_PORT_UNREACHABLE, passed on as WSAECONNREFUSED) leaves the receive hearing.
bool SocketPlatform::ReceiveDeafAfter(int error) {
    return error == ERROR_CONNECTION_REFUSED || error == ERROR_NETWORK_UNREACHABLE ||
           error == ERROR_HOST_UNREACHABLE || error == ERROR_PROTOCOL_UNREACHABLE;
}
