#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "driver/Measurement.h"

/// The runs of the three subjects, summed up as medians and as the product's ratios to the
/// baseline and to the floor, with the goals those ratios are held to.
class ResultTable {
public:
    enum Role { kProduct, kBaseline, kFloor, kRoleCount };

    /// The names of the product, the baseline and the floor, in that order.
    explicit ResultTable(std::array<std::string, kRoleCount> names);

    void Add(Role role, const Measurement& measurement);

    /// The median of `metric` over the runs of `role`; 0 without runs.
    double Median(Role role, double Measurement::*metric) const;

    /// The table of medians, one metric a line, with the two ratio columns.
    std::string Format() const;

    /// The goals that hold in every run of the product: nothing lost, nothing done when idle.
    std::string AbsoluteGoalsLine() const;

    /// One line: each goal ratio, its bound, and whether it is met.
    std::string RatiosLine() const;

    /// The median of `values`; 0 when there are none.
    static double MedianOf(std::vector<double> values);

private:
    std::array<std::string, kRoleCount> mNames;
    std::array<std::vector<Measurement>, kRoleCount> mRuns;

    double Ratio(Role other, double Measurement::*metric) const;
};
