#include <gtest/gtest.h>

#include <asio/error.hpp>

#include "DatagramWatch.h"

namespace {

using Outcome = DatagramWatch::Outcome;

/// How a receive on the companion's socket ends, and what the watch makes of it.
struct Ending {
    const char* name;
    asio::error_code error;
    Outcome outcome;
};

asio::error_code SystemError(int value) {
    return {value, asio::system_category()};
}

void ExpectOutcomes(const std::vector<Ending>& endings) {
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        EXPECT_EQ(DatagramWatch::Classify(ending.error), ending.outcome);
    }
}

TEST(DatagramWatch, HowAReceiveEndsOnEveryPlatform) {
    ExpectOutcomes({
        {"a datagram came", {}, Outcome::Nothing},
        {"a datagram longer than the buffer", asio::error::message_size, Outcome::Nothing},
        {"cancelled", asio::error::operation_aborted, Outcome::Stopped},
        {"refused", asio::error::connection_refused, Outcome::Refused},
        {"not a socket", asio::error::not_socket, Outcome::Failed},
        {"end of a stream, not a system error", asio::error::eof, Outcome::Failed},
    });
}

// The platform's own numbers, as its documentation gives them.
#ifdef _WIN32
TEST(DatagramWatch, HowAReceiveEndsOnWindows) {
    ExpectOutcomes({
        // Windows: recv fails with WSAECONNRESET after an ICMP "port unreachable"; an
        // overlapped receive ends with ERROR_PORT_UNREACHABLE, which Asio passes on as
        // WSAECONNREFUSED.
        {"WSAECONNRESET", SystemError(10054), Outcome::Refused},
        {"ERROR_PORT_UNREACHABLE", SystemError(1234), Outcome::Refused},
        {"WSAECONNREFUSED", SystemError(10061), Outcome::Refused},
        // Wine ends an overlapped receive with ERROR_CONNECTION_REFUSED.
        {"ERROR_CONNECTION_REFUSED", SystemError(1225), Outcome::Refused},
        {"WSAEMSGSIZE", SystemError(10040), Outcome::Nothing},
        {"WSAENOBUFS", SystemError(10055), Outcome::Failed},
        {"WSAENOTSOCK", SystemError(10038), Outcome::Failed},
    });
}
#else
TEST(DatagramWatch, HowAReceiveEndsOnPosixSystems) {
    ExpectOutcomes({
        {"ECONNREFUSED", SystemError(ECONNREFUSED), Outcome::Refused},
        {"ECONNRESET says nothing of a datagram", SystemError(ECONNRESET), Outcome::Failed},
        {"EMSGSIZE", SystemError(EMSGSIZE), Outcome::Nothing},
        {"ENOBUFS", SystemError(ENOBUFS), Outcome::Failed},
        {"ENOTSOCK", SystemError(ENOTSOCK), Outcome::Failed},
    });
}
#endif

}  // namespace
