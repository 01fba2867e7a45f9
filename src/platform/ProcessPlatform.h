#pragma once

#include <string>
#include <vector>

/// What the plugin's process needs from its platform before and while it runs.
class ProcessPlatform {
public:
    /// Readies the process as a host may start it: standard input, output and error open (on
    /// the null device when the host closed them), and a vanished peer not fatal.
    static void Prepare();

    /// Standard output and error write a line feed as it is, without the carriage return the
    /// Windows C runtime would add: the same bytes on every platform.
    static void KeepLineEnds();

    /// The command line in UTF-8, the program name first. `argv` where it already is UTF-8; on
    /// Windows, where argv is in the local code page, the system's UTF-16 command line.
    static std::vector<std::string> Arguments(int argc, const char* const argv[]);

    /// The signals that ask the plugin to end; it closes its connection as going away. On
    /// Windows the console's close, log-off and shut-down events raise the last of them once
    /// HoldTerminationSignals has run.
    static std::vector<int> TerminationSignals();

    /// From now on a termination signal waits, instead of ending the process at once, until the
    /// event loop takes the signals over (ReleaseTerminationSignals). The first call of main.
    static void HoldTerminationSignals();

    /// Hands the termination signals to the handlers installed since; true when one came while
    /// they were held, which the caller then acts on in their stead.
    static bool ReleaseTerminationSignals();

    /// Hands memory the allocator keeps free back to the system, as far as it can: worth it
    /// after a large message, whose memory would otherwise stay resident.
    static void ReturnFreedMemory();
};
