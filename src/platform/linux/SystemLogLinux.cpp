#include "platform/SystemLog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "base/LogPrivacy.h"
#include "base/RetryPacer.h"
#include "platform/PlatformConfig.h"

// The syslog datagram protocol on the log socket, spoken directly: syslog(3) reconnects on
// every call while the log socket is missing and blocks behind a slow log reader.

namespace {
constexpr int kFacilityUserLevelNotice = 1 * 8 + 5;
}  // namespace

struct SystemLog::State {
    std::string identity;
    std::string socketPath;
    int descriptor = -1;
    RetryPacer pacer{std::chrono::milliseconds(corvane::kSystemLogRetryMilliseconds)};
    std::string datagram;
    std::string stamp;  // everything before the line
    std::time_t stampTime = 0;

    /// Connects when the log reader may be looked for again; true when connected.
    bool ConnectWhenDue() {
        if (descriptor >= 0) {
            return true;
        }
        if (!pacer.Due(RetryPacer::Clock::now())) {
            return false;
        }
        sockaddr_un address{};
        if (socketPath.size() >= sizeof(address.sun_path)) {
            return false;
        }
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0) {
            return false;
        }
        if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
            0) {
            Disconnect();
            return false;
        }
        return true;
    }

    void Disconnect() {
        if (descriptor >= 0) {
            close(descriptor);
            descriptor = -1;
        }
    }

    /// "<13>Mmm dd hh:mm:ss identity[pid]: line", built without a fixed-size buffer. The stamp
    /// is made again only when the second changes: a burst of lines shares it.
    void BuildDatagram(std::string_view line) {
        const std::time_t now = std::time(nullptr);
        if (now != stampTime || stamp.empty()) {
            std::tm local{};
            localtime_r(&now, &local);
            char text[32];
            const std::size_t length = std::strftime(text, sizeof(text), "%b %e %H:%M:%S", &local);
            stamp.assign("<" + std::to_string(kFacilityUserLevelNotice) + ">");
            stamp.append(text, length);
            stamp.append(" " + identity + "[" + std::to_string(getpid()) + "]: ");
            stampTime = now;
        }
        datagram.assign(stamp);
        LogPrivacy::AppendUnmarked(datagram, line);
    }

    bool SendDatagram() const {
        return send(descriptor, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0;
    }
};

SystemLog::SystemLog(std::string identity, std::string socketPath)
    : mState(std::make_unique<State>()) {
    mState->identity = std::move(identity);
    mState->socketPath = std::move(socketPath);
    mState->ConnectWhenDue();
}

SystemLog::~SystemLog() {
    mState->Disconnect();
}

bool SystemLog::Send(std::string_view line) {
    State& state = *mState;
    if (!state.ConnectWhenDue()) {
        return true;  // no log to take it: nothing was refused
    }
    state.BuildDatagram(line);
    if (state.SendDatagram()) {
        return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EMSGSIZE) {
        return false;  // the reader is behind (or the line too long for it): this line is lost
    }
    // The reader went away (a restarted log daemon leaves our socket unconnected): look for it
    // again, paced, and give this line a second chance when it is back.
    state.Disconnect();
    return !state.ConnectWhenDue() || state.SendDatagram();
}
