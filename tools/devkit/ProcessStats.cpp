/*
 * Takes one sample of a process's CPU time, context switches and peak memory from its /proc
 * entries. Read loads the stat and status texts, hands them to the two text parsers, and walks the
 * task folder for the switches. A failed step gives -1 or an empty optional, and Read then returns
 * nothing instead of a partly filled Usage.
 */
#include "devkit/ProcessStats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "base/FileContent.h"

namespace {

// utime and stime are fields 14 and 15; counted from the state, field 3, after the name.
constexpr int kUtimeAfterName = 11;

// The switches of every thread: the process's own line counts only its main thread.
long long ThreadContextSwitches(const std::string& processFolder) {
    DIR* tasks = opendir((processFolder + "/task").c_str());
    if (tasks == nullptr) {
        return -1;
    }
    long long total = 0;
    while (const dirent* entry = readdir(tasks)) {
        // Skips "." and ".."; the remaining entries are named by thread number.
        if (entry->d_name[0] == '.') {
            continue;
        }
        const auto status = FileContent::Read(processFolder + "/task/" + entry->d_name + "/status");
        if (!status) {
            continue;  // The thread ended while we looked.
        }
        total += ProcessStats::StatusField(*status, "voluntary_ctxt_switches") +
                 ProcessStats::StatusField(*status, "nonvoluntary_ctxt_switches");
    }
    closedir(tasks);
    return total;
}

}  // namespace

long long ProcessStats::CpuTicksFromStat(const std::string& statText) {
    // The name in parentheses may itself hold spaces and parentheses: skip to the last one.
    const std::size_t nameEnd = statText.rfind(')');
    if (nameEnd == std::string::npos) {
        return -1;
    }
    std::istringstream fields(statText.substr(nameEnd + 1));
    std::string field;
    // Skips fields 3 to 13, which are eleven, so that the next two reads give fields 14 and 15. If
    // the text ends early the stream is already failed, the reads below fail too, and the result
    // is -1.
    for (int index = 0; index < kUtimeAfterName && fields >> field; ++index) {
    }
    long long user = -1;
    long long system = -1;
    if (!(fields >> user >> system)) {
        return -1;
    }
    return user + system;
}

long long ProcessStats::StatusField(const std::string& statusText, const std::string& name) {
    const std::string key = name + ":";
    std::size_t at = 0;
    while ((at = statusText.find(key, at)) != std::string::npos) {
        // A match counts only at the start of a line: "voluntary_ctxt_switches:" also occurs
        // inside "nonvoluntary_ctxt_switches:".
        if (at == 0 || statusText[at - 1] == '\n') {
            // strtoll skips the blanks after the colon and stops at a unit such as " kB".
            return std::strtoll(statusText.c_str() + at + key.size(), nullptr, 10);
        }
        at += key.size();
    }
    return -1;
}

std::optional<ProcessStats::Usage> ProcessStats::Read(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    const auto stat = FileContent::Read(folder + "/stat");
    const auto status = FileContent::Read(folder + "/status");
    if (!stat || !status) {
        return std::nullopt;
    }
    const long long ticks = CpuTicksFromStat(*stat);
    const long long switches = ThreadContextSwitches(folder);
    const long long peak = StatusField(*status, "VmHWM");
    if (ticks < 0 || switches < 0 || peak < 0) {
        return std::nullopt;
    }
    Usage usage;
    // Ticks become seconds: 250 ticks at 100 per second are 2.5.
    usage.cpuSeconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    usage.contextSwitches = switches;
    usage.peakRssKiB = peak;
    return usage;
}
