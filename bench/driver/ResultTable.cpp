#include "driver/ResultTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The member pointer lets one loop read any metric from any run; decimals affects only the printed
// text.
struct Row {
    const char* label;
    double Measurement::*metric;
    int decimals;
};

// Printed in this order. Format pads labels to 38 characters, so a longer one would push its row
// out of line.
const Row kRows[] = {
    {"start-up: spawn to registration (ms)", &Measurement::startupMs, 1},
    {"latency p50 (us)", &Measurement::latencyP50Us, 1},
    {"latency p99 (us)", &Measurement::latencyP99Us, 1},
    {"latency max (us)", &Measurement::latencyMaxUs, 0},
    {"flood throughput (events/s)", &Measurement::floodEventsPerSecond, 0},
    {"flood datagrams lost", &Measurement::floodLost, 0},
    {"datagrams with other bytes", &Measurement::wrongDatagrams, 0},
    {"peak RSS (MiB)", &Measurement::peakRssMiB, 1},
    {"CPU per event in the flood (us)", &Measurement::cpuPerEventUs, 2},
    {"idle CPU time (ms)", &Measurement::idleCpuMs, 0},
    {"idle context switches", &Measurement::idleContextSwitches, 0},
    {"frames without a log line", &Measurement::missingLogLines, 0},
    {"exit status after close", &Measurement::exitStatus, 0},
};

// The ratio is the product's median divided by that of the other role, so a bound of 0.1 with
// atMost asks for a tenth of the other's value or less.
struct RatioGoal {
    const char* label;
    ResultTable::Role other;
    double Measurement::*metric;
    double bound;
    bool atMost;  // false: at least
};

const RatioGoal kRatioGoals[] = {
    {"start-up", ResultTable::kBaseline, &Measurement::startupMs, 0.1, true},
    {"peak RSS", ResultTable::kBaseline, &Measurement::peakRssMiB, 0.1, true},
    {"p50", ResultTable::kBaseline, &Measurement::latencyP50Us, 0.7, true},
    {"p99", ResultTable::kBaseline, &Measurement::latencyP99Us, 0.5, true},
    {"CPU/event", ResultTable::kBaseline, &Measurement::cpuPerEventUs, 0.8, true},
    {"throughput", ResultTable::kBaseline, &Measurement::floodEventsPerSecond, 1.0, false},
    {"p50", ResultTable::kFloor, &Measurement::latencyP50Us, 1.2, true},
    {"CPU/event", ResultTable::kFloor, &Measurement::cpuPerEventUs, 1.3, true},
    {"throughput", ResultTable::kFloor, &Measurement::floodEventsPerSecond, 1.0, false},
};

// Counts that must be zero in every run of the product.
const Row kMustBeZero[] = {
    {"lost", &Measurement::floodLost, 0},
    {"other bytes", &Measurement::wrongDatagrams, 0},
    {"missing log lines", &Measurement::missingLogLines, 0},
    {"idle CPU ms", &Measurement::idleCpuMs, 0},
    {"idle context switches", &Measurement::idleContextSwitches, 0},
    {"exit status", &Measurement::exitStatus, 0},
};

std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

// Pads on the left, which right-aligns the columns. Text longer than the width is not cut to it,
// but pushes the rest of its line to the right.
std::string Cell(const std::string& text, int width) {
    char cell[128];
    std::snprintf(cell, sizeof(cell), "%*s", width, text.c_str());
    return cell;
}

}  // namespace

ResultTable::ResultTable(std::array<std::string, kRoleCount> names) : mNames(std::move(names)) {}

void ResultTable::Add(Role role, const Measurement& measurement) {
    mRuns[role].push_back(measurement);
}

// Takes its own copy because it sorts. An even count averages the two middle values: 1, 2, 4, 9
// gives (2 + 4) / 2 = 3.
double ResultTable::MedianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double ResultTable::Median(Role role, double Measurement::*metric) const {
    std::vector<double> values;
    for (const Measurement& run : mRuns[role]) {
        values.push_back(run.*metric);
    }
    return MedianOf(values);
}

// Returns 0 instead of dividing by zero, which also covers a role without runs. A product median
// of 0 gives 0 as well, and callers treat both alike.
double ResultTable::Ratio(Role other, double Measurement::*metric) const {
    const double denominator = Median(other, metric);
    return denominator == 0 ? 0 : Median(kProduct, metric) / denominator;
}

std::string ResultTable::Format() const {
    constexpr int kLabelWidth = 38;
    constexpr int kColumnWidth = 15;
    std::string table = std::string(kLabelWidth, ' ');
    for (const std::string& name : mNames) {
        table += Cell(name, kColumnWidth);
    }
    // Wider than the other columns because two joined names, such as "corvane-remote/node", do not
    // fit in 15 characters.
    table += Cell(mNames[kProduct] + "/" + mNames[kBaseline], kColumnWidth + 12);
    table += Cell(mNames[kProduct] + "/" + mNames[kFloor], kColumnWidth + 12) + "\n";
    for (const Row& row : kRows) {
        char label[64];
        std::snprintf(label, sizeof(label), "%-*s", kLabelWidth, row.label);
        table += label;
        for (int role = 0; role < kRoleCount; ++role) {
            table += Cell(Number(Median(static_cast<Role>(role), row.metric), row.decimals),
                          kColumnWidth);
        }
        for (Role other : {kBaseline, kFloor}) {
            const double ratio = Ratio(other, row.metric);
            table += Cell(ratio == 0 ? "-" : Number(ratio, 2), kColumnWidth + 12);
        }
        table += "\n";
    }
    return table;
}

std::string ResultTable::AbsoluteGoalsLine() const {
    std::string line = "in every run of " + mNames[kProduct] + ":";
    for (const Row& row : kMustBeZero) {
        // Takes the worst run, not the median, so one bad run among five is enough to miss the
        // goal. The absolute value keeps an exit status of -1 from being hidden behind the
        // starting 0.
        double worst = 0;
        for (const Measurement& run : mRuns[kProduct]) {
            worst = std::max(worst, std::abs(run.*row.metric));
        }
        // The verdict uses the unrounded value, so 0.4 prints as 0 but is still missed.
        line += std::string(" ") + row.label + " " + Number(worst, 0) +
                (worst == 0 ? " (met)," : " (MISSED),");
    }
    // Replaces the comma left by the last entry, so the line brings its own line break.
    line.back() = '\n';
    return line;
}

std::string ResultTable::RatiosLine() const {
    std::string line = "ratios";
    // kRoleCount matches no goal and so marks the start: the first heading follows a space, later
    // ones a semicolon. The result reads like "ratios corvane-remote/node: start-up 0.05 (<=0.1
    // met), peak RSS ...; corvane-remote/floor: p50 ...".
    Role current = kRoleCount;
    for (const RatioGoal& goal : kRatioGoals) {
        if (goal.other != current) {
            line += current == kRoleCount ? " " : "; ";
            current = goal.other;
            line += mNames[kProduct] + "/" + mNames[current] + ":";
        } else {
            line += ",";
        }
        const double ratio = Ratio(goal.other, goal.metric);
        // Without the ratio > 0 test, a missing ratio of 0 would meet every "at most" goal. It
        // prints as n/a and counts as missed.
        const bool met = ratio > 0 && (goal.atMost ? ratio <= goal.bound : ratio >= goal.bound);
        char bound[32];
        std::snprintf(bound, sizeof(bound), "%s%g", goal.atMost ? "<=" : ">=", goal.bound);
        line += std::string(" ") + goal.label + " " + (ratio > 0 ? Number(ratio, 2) : "n/a") +
                " (" + bound + (met ? " met" : " MISSED") + ")";
    }
    return line;
}
