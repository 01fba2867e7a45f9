#pragma once

#include <string>
#include <vector>

/// A program the driver launches as a plugin, with the four launch parameters appended.
struct Subject {
    std::string name;
    std::string path;                  ///< the executable
    std::vector<std::string> leading;  ///< arguments before the launch parameters (a script)
    bool logsMessages = false;         ///< writes one "OnMessage: " line per frame
};

/// What one run of one subject measured.
struct Measurement {
    double startupMs = 0;     ///< process spawn to registration frame received
    double latencyP50Us = 0;  ///< one key-down frame sent to its datagram received
    double latencyP99Us = 0;
    double latencyMaxUs = 0;
    double floodEventsPerSecond = 0;
    double floodLost = 0;       ///< datagrams that never arrived, flood and latency phases
    double wrongDatagrams = 0;  ///< datagrams whose bytes differ from the expected text
    double peakRssMiB = 0;      ///< VmHWM at the end of the run
    double cpuPerEventUs = 0;   ///< user + system time of the plugin during the flood, per event
    double idleCpuMs = 0;       ///< user + system time over the idle period
    double idleContextSwitches = 0;
    double missingLogLines = 0;  ///< frames without their "OnMessage: " line (logging subjects)
    double exitStatus = 0;       ///< after the host closed the connection
};
