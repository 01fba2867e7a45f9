#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <vector>

#include "devkit/DatagramReceiver.h"
#include "driver/Measurement.h"

class HostServer;

/// Plays the host and the companion for one subject at a time and measures it: start-up,
/// latency, a flood, and an idle period. Binds the companion's port for its whole life.
class LoadDriver {
public:
    struct Settings {
        std::size_t warmupEvents = 1000;    ///< sent one at a time before anything is measured
        std::size_t latencySamples = 2000;  ///< frames sent one at a time, each awaited
        std::size_t floodEvents = 100000;   ///< frames sent back to back
        std::chrono::seconds idle{10};      ///< the idle period measured
        std::string outputFolder;           ///< where each subject's stdout and stderr go
    };

    explicit LoadDriver(Settings settings);

    /// Launches `subject`, measures it and ends it; `run` names its output file.
    Measurement Measure(const Subject& subject, int run);

private:
    Settings mSettings;
    DatagramReceiver mCompanion;

    /// Drops datagrams left over from an earlier subject.
    void Discard();
    /// Sends `count` key-downs, each after the datagram of the one before; their latencies.
    std::vector<double> OneAtATime(HostServer& host, std::size_t count, Measurement& result);
    /// Sends the flood back to back while the companion counts what arrives.
    void Flood(HostServer& host, Measurement& result);
};
