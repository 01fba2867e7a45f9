#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "remote/RemoteConfig.h"

/// The command line of corvane-listen: `[--no-time] [port] [address]`, or `--help`.
class ListenArguments {
public:
    std::uint16_t port = corvane::kCompanionPort;
    std::string address = corvane::kCompanionAddress;
    bool time = true;  ///< each datagram with the time it came
    bool help = false;

    /// Reads the arguments after the program name into `result`. Returns what is wrong with
    /// them, or the empty string when they are accepted.
    static std::string Parse(const std::vector<std::string>& given, ListenArguments& result);

    /// The usage text printed by --help.
    static std::string Usage();
};
