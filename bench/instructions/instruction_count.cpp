// Counts with callgrind the instructions corvane-remote and the floor forwarder spend per key
// event, one frame at a time, in a flood, one at a time with a ping after each frame, and so with
// nobody listening on the companion's port (the floor then sends an alert per press, as
// corvane-remote does). Counts, unlike times, hold on a loaded machine. Its last line is the
// ratios line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "BenchEvent.h"
#include "devkit/NamedOptions.h"
#include "devkit/TemporaryFolder.h"
#include "instructions/InstructionCount.h"

namespace {

struct Options {
    std::size_t small = 2000;   ///< events of the shorter run
    std::size_t large = 20000;  ///< events of the longer run
    std::string valgrind = "/usr/bin/valgrind";
    std::string earlier;  ///< an earlier corvane-remote, counted beside this one
};

const char* const kUsage =
    "usage: instruction_count [--small N] [--large N] [--valgrind PATH] [--earlier PATH]\n"
    "Instructions per key event: (count of --large events - count of --small events) / the\n"
    "events between them; --earlier PATH counts that executable too.\n";

bool ParseOptions(int argc, char* argv[], Options& options) {
    return NamedOptions::Parse(
               argc, argv,
               {{"--small", NamedOptions::Count(1, [&](unsigned n) { options.small = n; })},
                {"--large", NamedOptions::Count(1, [&](unsigned n) { options.large = n; })},
                {"--valgrind", NamedOptions::Text(options.valgrind)},
                {"--earlier", NamedOptions::Text(options.earlier)}}) &&
           options.small < options.large;
}

constexpr int kModeCount = 4;
const InstructionCount::Mode kModes[kModeCount] = {
    InstructionCount::Mode::OneAtATime, InstructionCount::Mode::Flood,
    InstructionCount::Mode::Pinged, InstructionCount::Mode::NobodyListening};
enum Column { kOneAtATime, kFlood, kPinged, kNobodyListening };

struct Row {
    Subject subject;
    /// Its arguments with nobody listening: the floor's option that sends the alerts.
    std::vector<std::string> nobodyLeading;
    InstructionCount::Count perEvent[kModeCount];

    /// What an event with nobody listening costs beyond one with the companion listening.
    double AlertPath() const {
        return perEvent[kNobodyListening].instructions - perEvent[kPinged].instructions;
    }
};

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << kUsage;
        return 2;
    }
    std::vector<Row> rows = {
        {{"corvane-remote", CORVANE_REMOTE_PATH, {}, true}, {}, {}},
        {{"floor", FLOOR_FORWARDER_PATH, {}, false}, {bench::kFloorAlertOption}, {}}};
    if (!options.earlier.empty()) {
        rows.push_back({{"earlier", options.earlier, {}, true}, {}, {}});
    }
    // A program that cannot start would leave the count waiting out its registration time.
    std::vector<std::string> programs = {options.valgrind};
    for (const Row& row : rows) {
        programs.push_back(row.subject.path);
    }
    for (const std::string& program : programs) {
        if (access(program.c_str(), X_OK) != 0) {
            std::cerr << "instruction_count: cannot run " << program << ": " << std::strerror(errno)
                      << "\n";
            return 1;
        }
    }
    std::optional<TemporaryFolder> folder;
    try {
        folder.emplace();
        InstructionCount counter(options.valgrind, folder->Path());
        for (Row& row : rows) {
            for (int mode = 0; mode < kModeCount; ++mode) {
                Subject subject = row.subject;
                if (mode == kNobodyListening) {
                    subject.leading = row.nobodyLeading;
                }
                row.perEvent[mode] =
                    counter.PerEvent(subject, kModes[mode], options.small, options.large);
            }
        }
    } catch (const std::exception& exception) {
        // Its message may name a file in the folder.
        if (folder) {
            folder->Keep();
        }
        std::cerr << "instruction_count: " << exception.what() << "\n";
        return 1;
    }

    std::printf(
        "instructions per key event (callgrind, all threads; runs of %zu and %zu events)\n\n",
        options.large, options.small);
    std::printf("%-16s %14s %14s %14s %18s %18s\n", "", "one at a time", "flood", "pinged",
                "nobody listening", "alerts per press");
    for (const Row& row : rows) {
        std::printf("%-16s %14.0f %14.0f %14.0f %18.0f %18.2f\n", row.subject.name.c_str(),
                    row.perEvent[kOneAtATime].instructions, row.perEvent[kFlood].instructions,
                    row.perEvent[kPinged].instructions, row.perEvent[kNobodyListening].instructions,
                    2 * row.perEvent[kNobodyListening].alerts);
    }
    const Row& ours = rows[0];
    const Row& floor = rows[1];
    const auto ratio = [&](Column column) {
        return ours.perEvent[column].instructions / floor.perEvent[column].instructions;
    };
    std::printf(
        "\ninstruction ratios corvane-remote/floor: one at a time %.2f (<=1 %s), flood %.2f "
        "(<=1 %s), nobody listening %.2f; alert path (nobody listening - pinged) %.0f (<= "
        "floor's %.0f %s)\n",
        ratio(kOneAtATime), Verdict(ratio(kOneAtATime) <= 1), ratio(kFlood),
        Verdict(ratio(kFlood) <= 1), ratio(kNobodyListening), ours.AlertPath(), floor.AlertPath(),
        Verdict(ours.AlertPath() <= floor.AlertPath()));
    return 0;
}
