/*
 * Sends each log line as one datagram over a non-blocking Unix socket. The constructor makes the
 * first connection, and Send puts a header with priority, local time, identity and process ID
 * before the line. A descriptor of -1 means there is no connection, and Send then returns at once.
 */
#include "SystemLog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// The syslog datagram protocol on /dev/log, spoken directly: syslog(3) reconnects on every
// call while the log socket is missing and blocks behind a slow log reader.

namespace {
constexpr const char* kLogSocketPath = "/dev/log";
// Facility times 8 plus severity: 1 * 8 + 5 = 13, sent as "<13>".
constexpr int kFacilityUserLevelNotice = 1 * 8 + 5;
}  // namespace

struct SystemLog::State {
    // Only the pointer is kept, so the text must outlive this object.
    const char* identity;
    int descriptor = -1;
    bool retried = false;

    bool Connect();
};

bool SystemLog::State::Connect() {
    // A reconnect reuses the open socket; a failed connect closes it and restores -1, so the
    // destructor cannot close it twice.
    if (descriptor < 0) {
        descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0) {
            return false;
        }
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the zeroed array holds keeps the path NUL-terminated.
    std::strncpy(address.sun_path, kLogSocketPath, sizeof(address.sun_path) - 1);
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(descriptor);
        descriptor = -1;
        return false;
    }
    return true;
}

SystemLog::SystemLog(const char* identity) : mState(std::make_unique<State>(State{identity})) {
    mState->Connect();
}

SystemLog::~SystemLog() {
    if (mState->descriptor >= 0) {
        close(mState->descriptor);
    }
}

void SystemLog::Send(std::string_view line) {
    State& state = *mState;
    if (state.descriptor < 0) {
        return;
    }
    char header[96];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%b %e %H:%M:%S", &local);
    const int headerLength =
        std::snprintf(header, sizeof(header), "<%d>%s %s[%d]: ", kFacilityUserLevelNotice, stamp,
                      state.identity, getpid());
    std::string datagram(header, static_cast<std::size_t>(headerLength));
    datagram.append(line);
    // MSG_NOSIGNAL turns a SIGPIPE into an error return; with a full buffer the send fails instead
    // of waiting, and the line is dropped.
    if (send(state.descriptor, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0) {
        return;
    }
    // A restarted log daemon leaves our socket unconnected: reconnect once, then give up.
    if ((errno == ECONNREFUSED || errno == ENOTCONN) && !state.retried) {
        state.retried = true;
        if (state.Connect()) {
            send(state.descriptor, datagram.data(), datagram.size(), MSG_NOSIGNAL);
        }
    }
}
