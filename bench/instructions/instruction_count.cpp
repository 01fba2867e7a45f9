// Counts with callgrind the instructions corvane-remote and the floor forwarder spend per key
// event, one frame at a time, in a flood, and with nobody listening on the companion's port.
// Counts, unlike times, hold on a loaded machine. Its last line is the ratios line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "StrictNumber.h"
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
    constexpr unsigned kMost = std::numeric_limits<int>::max();
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string name = argv[index];
        const char* value = argv[index + 1];
        const std::optional<unsigned> count = StrictNumber::Parse(value, 1, kMost);
        if (name == "--small" && count) {
            options.small = *count;
        } else if (name == "--large" && count) {
            options.large = *count;
        } else if (name == "--valgrind") {
            options.valgrind = value;
        } else if (name == "--earlier") {
            options.earlier = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.small < options.large;
}

struct Row {
    std::string name;
    double perEvent[3] = {0, 0, 0};
};

}  // namespace

int main(int argc, char* argv[]) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << kUsage;
        return 2;
    }
    char folder[] = "/tmp/corvane-instructions-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::cerr << "instruction_count: cannot make a folder in /tmp: " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    std::vector<Subject> subjects = {{"corvane-remote", CORVANE_REMOTE_PATH, {}, true},
                                     {"floor", FLOOR_FORWARDER_PATH, {}, false}};
    if (!options.earlier.empty()) {
        subjects.push_back({"earlier", options.earlier, {}, true});
    }
    const InstructionCount::Mode modes[] = {InstructionCount::Mode::OneAtATime,
                                            InstructionCount::Mode::Flood,
                                            InstructionCount::Mode::NobodyListening};
    std::vector<Row> rows;
    try {
        InstructionCount counter(options.valgrind, folder);
        for (const Subject& subject : subjects) {
            Row row{subject.name};
            for (int mode = 0; mode < 3; ++mode) {
                row.perEvent[mode] =
                    counter.PerEvent(subject, modes[mode], options.small, options.large);
            }
            rows.push_back(row);
        }
    } catch (const std::exception& exception) {
        std::cerr << "instruction_count: " << exception.what() << "\n";
        return 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    std::printf(
        "instructions per key event (callgrind, all threads; runs of %zu and %zu events)\n\n",
        options.large, options.small);
    std::printf("%-16s %14s %14s %18s\n", "", "one at a time", "flood", "nobody listening");
    for (const Row& row : rows) {
        std::printf("%-16s %14.0f %14.0f %18.0f\n", row.name.c_str(), row.perEvent[0],
                    row.perEvent[1], row.perEvent[2]);
    }
    const Row& ours = rows[0];
    const Row& floor = rows[1];
    std::printf(
        "\ninstruction ratios corvane-remote/floor: one at a time %.2f (<=1 %s), flood %.2f "
        "(<=1 %s), nobody listening %.2f\n",
        ours.perEvent[0] / floor.perEvent[0],
        ours.perEvent[0] <= floor.perEvent[0] ? "met" : "MISSED",
        ours.perEvent[1] / floor.perEvent[1],
        ours.perEvent[1] <= floor.perEvent[1] ? "met" : "MISSED",
        ours.perEvent[2] / floor.perEvent[2]);
    return 0;
}
