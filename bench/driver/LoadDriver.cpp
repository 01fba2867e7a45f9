#include "driver/LoadDriver.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "BenchEvent.h"
#include "base/FileContent.h"
#include "devkit/ChildProcess.h"
#include "devkit/HostServer.h"
#include "devkit/PluginLaunch.h"
#include "devkit/ProcessStats.h"
#include "remote/RemoteConfig.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kRegistrationWait(10000);
// The error text in OneAtATime spells this limit out as "2 s", so change both together.
constexpr milliseconds kDatagramWait(2000);
// A flood ends when no datagram came for this long; what is missing by then is lost.
constexpr milliseconds kFloodIdleLimit(5000);
// The companion looks for datagrams this often in a flood instead of being woken for each one,
// which would make the plugin pay for the wake-ups.
constexpr std::chrono::microseconds kFloodNap(500);
constexpr milliseconds kLogWait(10000);
constexpr milliseconds kExitWait(10000);
// Before the idle period: whatever the flood left behind (a log flush, a collection) settles.
constexpr milliseconds kSettle(1000);
constexpr int kCompanionBuffer = 256 << 20;
constexpr const char* kLogLineStart = "OnMessage: ";

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Throws if there is no usage to read, because a zero reading would pass for a very cheap subject.
ProcessStats::Usage UsageOf(const Subject& subject, pid_t pid) {
    const auto usage = ProcessStats::Read(pid);
    if (!usage) {
        throw std::runtime_error(subject.name + " ended before it was measured");
    }
    return *usage;
}

// Counts each occurrence of the marker, wherever it stands in a line. A file that cannot be read
// counts as empty, so the result is 0 and AwaitLogLines simply tries again.
std::size_t CountLogLines(const std::string& path) {
    const std::string content = FileContent::Read(path).value_or("");
    std::size_t count = 0;
    for (std::size_t at = content.find(kLogLineStart); at != std::string::npos;
         at = content.find(kLogLineStart, at + 1)) {
        ++count;
    }
    return count;
}

// Logging may trail the datagrams (a writer thread): wait, bounded, until every line is out.
std::size_t AwaitLogLines(const std::string& path, std::size_t expected) {
    // A subject that logs too little costs the full wait once; the short count is then returned,
    // not thrown, and Measure reports the shortfall.
    const auto deadline = Clock::now() + kLogWait;
    std::size_t count = CountLogLines(path);
    while (count < expected && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
        count = CountLogLines(path);
    }
    return count;
}

// What the subject's program needs first (a script, for one), then the launch parameters.
std::vector<std::string> SubjectArguments(const Subject& subject, std::uint16_t port) {
    // The leading arguments must stay in front: for the Node.js subject the first is the script,
    // and what follows it is passed on to that script.
    std::vector<std::string> arguments = subject.leading;
    const std::vector<std::string> parameters =
        PluginLaunch::Arguments(std::to_string(port), bench::kPluginUUID);
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    return arguments;
}

// Needs a sorted, non-empty vector. With 2000 samples, 0.50 gives index 1000 and 0.99 gives index
// 1980; the min keeps a fraction of 1.0 on the last element.
double Percentile(const std::vector<double>& sorted, double fraction) {
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()));
    return sorted[std::min(rank, sorted.size() - 1)];
}

}  // namespace

LoadDriver::LoadDriver(Settings settings)
    : mSettings(std::move(settings)), mCompanion(corvane::kCompanionPort, kCompanionBuffer) {}

// The largest size_t as the count means that only the zero wait ends the burst, once nothing more
// is queued.
void LoadDriver::Discard() {
    mCompanion.ReceiveBurst(static_cast<std::size_t>(-1), milliseconds(0), [](std::string_view) {});
}

std::vector<double> LoadDriver::OneAtATime(HostServer& host, std::size_t count,
                                           Measurement& result) {
    std::vector<double> samples;
    samples.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        // The clock is read before the send, so a sample spans the host's send, the plugin's work
        // and the datagram's way back. The next frame goes out only after this datagram came, so
        // no queueing is included.
        const auto sent = Clock::now();
        host.Send(bench::KeyDownFrame());
        const auto datagram = mCompanion.Receive(kDatagramWait);
        const auto arrived = Clock::now();
        if (!datagram) {
            throw std::runtime_error("no datagram within 2 s of a key-down");
        }
        // A datagram with the wrong bytes is counted but still gives a latency sample; only a
        // missing one ends the measurement.
        result.wrongDatagrams += *datagram == bench::kKeyDownDatagram ? 0 : 1;
        samples.push_back(Microseconds(arrived - sent));
    }
    return samples;
}

void LoadDriver::Flood(HostServer& host, Measurement& result) {
    const std::size_t count = mSettings.floodEvents;
    std::size_t wrong = 0;
    Clock::time_point lastArrival;
    std::size_t received = 0;
    // The receiver runs on its own thread so that datagrams are taken while the host is still
    // sending. It alone writes received, wrong and lastArrival, and they are read only after the
    // join, so they need no lock.
    std::thread companion([&] {
        received = mCompanion.ReceiveBurst(
            count, kFloodIdleLimit,
            [&](std::string_view datagram) {
                wrong += datagram == bench::kKeyDownDatagram ? 0 : 1;
                lastArrival = Clock::now();
            },
            kFloodNap);
    });
    const auto start = Clock::now();
    host.SendBurst(bench::KeyDownFrame(), count);
    companion.join();
    result.wrongDatagrams += static_cast<double>(wrong);
    result.floodLost = static_cast<double>(count - received);
    // Timed to the last arrival, not to the join, so the idle wait that follows a loss does not
    // lower the rate. 100000 datagrams over 2 s give 100000 * 1e6 / 2000000 = 50000 a second.
    result.floodEventsPerSecond =
        received == 0 ? 0 : static_cast<double>(received) * 1e6 / Microseconds(lastArrival - start);
}

Measurement LoadDriver::Measure(const Subject& subject, int run) {
    Measurement result;
    Discard();
    // Must exist before the plugin is launched, since its port is one of the launch parameters.
    HostServer host;
    ChildProcess::Options options;
    options.outputPath =
        mSettings.outputFolder + "/" + subject.name + "-" + std::to_string(run) + ".log";

    const auto spawn = Clock::now();
    ChildProcess plugin(subject.path, SubjectArguments(subject, host.Port()), options);
    const auto registration = host.NextMessage(kRegistrationWait);
    result.startupMs = Microseconds(Clock::now() - spawn) / 1000;
    // An exact text comparison: the same JSON with other spacing or key order is refused too.
    if (registration != std::string(bench::kRegistration)) {
        throw std::runtime_error(subject.name + " did not register; see " + options.outputPath);
    }

    // The warm-up latencies are dropped, but wrong datagrams seen here still count in the result.
    OneAtATime(host, mSettings.warmupEvents, result);
    std::vector<double> samples = OneAtATime(host, mSettings.latencySamples, result);
    std::sort(samples.begin(), samples.end());
    result.latencyP50Us = Percentile(samples, 0.50);
    result.latencyP99Us = Percentile(samples, 0.99);
    result.latencyMaxUs = samples.back();

    const auto beforeFlood = UsageOf(subject, plugin.Pid());
    Flood(host, result);
    // The log covers the whole launch, so warm-up frames count too: 1000 + 2000 + 100000 = 103000
    // by default.
    const std::size_t frames =
        mSettings.warmupEvents + mSettings.latencySamples + mSettings.floodEvents;
    if (subject.logsMessages) {
        result.missingLogLines =
            static_cast<double>(frames - AwaitLogLines(options.outputPath, frames));
    }
    // Read after the wait for the log, so that CPU time spent writing late lines is charged to the
    // flood that caused them.
    const auto afterFlood = UsageOf(subject, plugin.Pid());
    result.cpuPerEventUs = (afterFlood.cpuSeconds - beforeFlood.cpuSeconds) * 1e6 /
                           static_cast<double>(mSettings.floodEvents);

    std::this_thread::sleep_for(kSettle);
    const auto beforeIdle = UsageOf(subject, plugin.Pid());
    std::this_thread::sleep_for(mSettings.idle);
    const auto afterIdle = UsageOf(subject, plugin.Pid());
    result.idleCpuMs = (afterIdle.cpuSeconds - beforeIdle.cpuSeconds) * 1000;
    result.idleContextSwitches =
        static_cast<double>(afterIdle.contextSwitches - beforeIdle.contextSwitches);
    result.peakRssMiB = static_cast<double>(afterIdle.peakRssKiB) / 1024;

    // All usage readings come before this, as they need a live process. The -1 below stands for no
    // exit status within the wait, and shows up as a missed goal in the result table.
    host.Close(websocketpp::close::status::normal, "");
    const auto status = plugin.WaitForExit(kExitWait);
    result.exitStatus = status ? *status : -1;
    return result;
}
