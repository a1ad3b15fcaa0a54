#pragma once
// Timing of single calls for the benchmarks that interleave two or three
// ways of doing one thing and compare their medians.
#include <algorithm>
#include <chrono>
#include <vector>

template <typename Body>
double PerCallMicros(int calls, Body body) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) body();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count() / calls;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
