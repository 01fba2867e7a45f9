#pragma once

#include <chrono>
#include <string>

/// One datagram as corvane-listen prints it: the time it came, its sender, and its text in lines
/// of their own below, as the host simulator's transcript shows a text from outside.
class DatagramEntry {
public:
    /// `stamp` (none when empty), "Received packet from " and `sender`; then the lines of
    /// `text`, each indented to where the sender's line starts its text (four spaces without a
    /// stamp), with control bytes and bytes that are not UTF-8 escaped ("\x1b", "\r", ...), so
    /// that no datagram can move the terminal or pass for a line of its own. No final newline.
    static std::string Format(const std::string& stamp, const std::string& sender,
                              const std::string& text);

    /// The local time of `now` as HH:MM:SS.mmm.
    static std::string Stamp(std::chrono::system_clock::time_point now);
};
