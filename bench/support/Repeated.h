#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Five runs of a figure, reported as their median, least and greatest.
inline benchmark::internal::Benchmark* Repeated(benchmark::internal::Benchmark* b) {
    return b->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics(
            "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics(
            "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}
