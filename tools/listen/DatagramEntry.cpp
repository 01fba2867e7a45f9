/*
 * Turns a received datagram into printable text, with Stamp supplying the optional time that
 * Format puts in front.
 */
#include "listen/DatagramEntry.h"

#include <cstdio>
#include <ctime>

#include "base/LogEscaping.h"

namespace {

constexpr std::size_t kIndentWithoutStamp = 4;

}  // namespace

std::string DatagramEntry::Format(const std::string& stamp, const std::string& sender,
                                  const std::string& text) {
    const std::string head = stamp.empty() ? std::string() : stamp + "  ";
    // A stamp of 12 characters and two spaces give an indent of 14. The first text line gets it
    // here, directly after the line break.
    const std::string indent(stamp.empty() ? kIndentWithoutStamp : head.size(), ' ');
    std::string entry = head + "Received packet from " + sender + "\n" + indent;
    LogEscaping::AppendIndented(entry, text, indent);
    return entry;
}

std::string DatagramEntry::Stamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    // corvane-listen has one thread: the result localtime shares is safe to use here.
    const std::tm* local = std::localtime(&seconds);
    // This placeholder is as wide as a real time, so the indent stays the same if the conversion
    // fails.
    char clock[16] = "??:??:??";
    if (local != nullptr) {
        std::strftime(clock, sizeof(clock), "%H:%M:%S", local);
    }
    char stamp[32];
    // Zero padding keeps the width fixed: 7 milliseconds print as ".007".
    std::snprintf(stamp, sizeof(stamp), "%s.%03d", clock, static_cast<int>(milliseconds));
    return stamp;
}
