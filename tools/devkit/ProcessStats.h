#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

/// What the kernel has counted for a running process, read from /proc (Linux). Read it before
/// the process is reaped: afterwards its entries are gone.
class ProcessStats {
public:
    struct Usage {
        double cpuSeconds = 0;          ///< user + system time of all its threads, ended ones too
        long long contextSwitches = 0;  ///< voluntary + involuntary, summed over its threads
        long long peakRssKiB = 0;       ///< the high-water mark of its resident memory (VmHWM)
    };

    /// The usage of process `pid`, or nothing when it is gone or /proc cannot be read.
    static std::optional<Usage> Read(pid_t pid);

    /// utime + stime, in clock ticks, from the text of /proc/<pid>/stat; -1 when malformed.
    static long long CpuTicksFromStat(const std::string& statText);

    /// The number after `name:` in the text of /proc/<pid>/status; -1 when there is none.
    static long long StatusField(const std::string& statusText, const std::string& name);
};
