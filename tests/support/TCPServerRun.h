#pragma once

#include <chrono>
#include <cstdint>
#include <future>

#include "TCPServer.h"
#include "support/Loopback.h"
#include "support/StdoutCapture.h"

/// TCPServer::socket_bind running on a thread of its own, started once the server is waiting
/// for its connection. If the test never connects, going away connects and leaves, so that the
/// blocked accept returns instead of hanging the test.
class TCPServerRun {
public:
    TCPServerRun(TCPServer& server, std::uint16_t port, StdoutCapture& capture,
                 std::chrono::milliseconds limit)
        : mPort(port),
          mResult(std::async(std::launch::async, [&server] { return server.socket_bind(); })) {
        mWaiting = capture.WaitFor("TCP Socket waiting for incoming connections...\n", limit);
    }

    ~TCPServerRun() {
        if (mResult.valid() &&
            mResult.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            int error = 0;
            Connect(mPort, error);
            mResult.wait();
        }
    }

    /// Whether the server got as far as waiting for a connection.
    bool Waiting() const { return mWaiting; }

    /// The result of socket_bind, waited for at most `limit`; -1 when it has not returned.
    int Result(std::chrono::milliseconds limit) {
        if (mResult.wait_for(limit) != std::future_status::ready) {
            return -1;
        }
        return mResult.get();
    }

private:
    std::uint16_t mPort;
    std::future<int> mResult;
    bool mWaiting = false;
};
