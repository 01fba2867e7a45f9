#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/Measurement.h"

/// Counts the user-space instructions (all threads) a subject spends on key events, with
/// callgrind: the subject runs under valgrind as a host would start it, takes `events` frames,
/// and is closed; the count of the whole run is returned. The difference of two runs of
/// different lengths is the cost of the events alone, start-up and exit cancelling out. Counts
/// hold on a loaded machine, where times do not. Binds the companion's port.
class InstructionCount {
public:
    /// How the frames reach the subject.
    enum class Mode {
        OneAtATime,       ///< each frame in a write of its own, after the datagram of the last
        Flood,            ///< all frames in one write
        Pinged,           ///< one at a time, a ping after each frame, the next after its pong
        NobodyListening,  ///< as Pinged with the companion's port closed: the pong says the
                          ///< frame was handled
    };

    /// What a run or the difference of two runs counted.
    struct Count {
        double instructions = 0;
        double alerts = 0;  ///< "showAlert" frames the subject sent
    };

    /// Runs the subjects under `valgrind`; callgrind's files go to `outputFolder`.
    InstructionCount(std::string valgrind, std::string outputFolder);

    /// The instructions and alerts of one run of `subject` taking `events` frames in `mode`.
    Count Run(const Subject& subject, Mode mode, std::size_t events);

    /// The instructions and alerts per event: the difference of a run of `large` and one of
    /// `small` events, divided by the events between them.
    Count PerEvent(const Subject& subject, Mode mode, std::size_t small, std::size_t large);

    /// The total of a callgrind output file's text ("totals:" or "summary:"), or 0.
    static std::uint64_t TotalOf(const std::string& callgrindOutput);

private:
    std::string mValgrind;
    std::string mOutputFolder;
    int mRuns = 0;
};
