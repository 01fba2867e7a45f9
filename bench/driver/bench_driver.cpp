// Launches corvane-remote, the Node.js baseline and the floor forwarder in turn, as a host would,
// measures each over several runs (alternating them, so drift hits all alike) and prints the
// table of medians. Its last line is the ratios line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "BenchEvent.h"
#include "CorvaneRemotePlugin.h"
#include "devkit/NamedOptions.h"
#include "devkit/TemporaryFolder.h"
#include "driver/LoadDriver.h"
#include "driver/ResultTable.h"

namespace {

struct Options {
    int runs = 5;
    LoadDriver::Settings settings;
    std::string node = "/usr/bin/node";
    std::string earlier;  ///< an earlier corvane-remote, measured in the baseline's place
};

const char* const kUsage =
    "usage: bench_driver [--runs N] [--samples N] [--flood N] [--warmup N] [--idle SECONDS]\n"
    "                    [--node PATH] [--earlier PATH] [--output FOLDER]\n"
    "--earlier PATH measures that executable (an earlier corvane-remote) in the Node.js\n"
    "baseline's place, so two builds are compared side by side in one run.\n";

bool ParseOptions(int argc, char* argv[], Options& options) {
    LoadDriver::Settings& settings = options.settings;
    return NamedOptions::Parse(
        argc, argv,
        {{"--runs",
          NamedOptions::Count(1, [&](unsigned n) { options.runs = static_cast<int>(n); })},
         {"--samples", NamedOptions::Count(1, [&](unsigned n) { settings.latencySamples = n; })},
         {"--flood", NamedOptions::Count(1, [&](unsigned n) { settings.floodEvents = n; })},
         {"--warmup", NamedOptions::Count(0, [&](unsigned n) { settings.warmupEvents = n; })},
         {"--idle",
          NamedOptions::Count(1, [&](unsigned n) { settings.idle = std::chrono::seconds(n); })},
         {"--node", NamedOptions::Text(options.node)},
         {"--earlier", NamedOptions::Text(options.earlier)},
         {"--output", NamedOptions::Text(settings.outputFolder)}});
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << kUsage;
        return 2;
    }
    // Each run leaves megabytes of log lines: a folder of our own is removed after a good run.
    std::optional<TemporaryFolder> temporary;
    if (options.settings.outputFolder.empty()) {
        try {
            temporary.emplace();
        } catch (const std::exception& exception) {
            std::cerr << "bench_driver: " << exception.what() << "\n";
            return 1;
        }
        options.settings.outputFolder = temporary->Path();
    }
    if (CorvaneRemotePlugin::DatagramText(bench::kAction, "keyDown") != bench::kKeyDownDatagram) {
        std::cerr << "the expected datagram is not the one corvane-remote makes\n";
        return 1;
    }
    const Subject subjects[ResultTable::kRoleCount] = {
        {"corvane-remote", CORVANE_REMOTE_PATH, {}, true},
        options.earlier.empty() ? Subject{"node", options.node, {BASELINE_SCRIPT}, true}
                                : Subject{"earlier", options.earlier, {}, true},
        {"floor", FLOOR_FORWARDER_PATH, {}, false},
    };
    ResultTable table({subjects[0].name, subjects[1].name, subjects[2].name});
    try {
        LoadDriver driver(options.settings);
        for (int run = 0; run < options.runs; ++run) {
            // Each run starts with another subject, so none always goes first.
            for (int turn = 0; turn < ResultTable::kRoleCount; ++turn) {
                const auto role =
                    static_cast<ResultTable::Role>((run + turn) % ResultTable::kRoleCount);
                const Measurement measured = driver.Measure(subjects[role], run);
                std::fprintf(stderr,
                             "run %d/%d %-15s start-up %6.1f ms, p50 %6.1f us, p99 %7.1f us, "
                             "flood %6.0f/s, CPU/event %5.2f us, idle %.0f ms %.0f switches\n",
                             run + 1, options.runs, subjects[role].name.c_str(), measured.startupMs,
                             measured.latencyP50Us, measured.latencyP99Us,
                             measured.floodEventsPerSecond, measured.cpuPerEventUs,
                             measured.idleCpuMs, measured.idleContextSwitches);
                table.Add(role, measured);
            }
        }
    } catch (const std::exception& exception) {
        if (temporary) {
            temporary->Keep();
        }
        std::cerr << "bench_driver: " << exception.what() << " (output kept in "
                  << options.settings.outputFolder << ")\n";
        return 1;
    }
    std::cout << "medians of " << options.runs << " runs; " << options.settings.latencySamples
              << " latency samples and " << options.settings.floodEvents
              << " flood events a run; idle " << options.settings.idle.count() << " s\n\n"
              << table.Format() << "\n"
              << table.AbsoluteGoalsLine() << table.RatiosLine() << std::endl;
    return 0;
}
