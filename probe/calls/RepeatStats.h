#pragma once
// The figures of one run of repeated sends: how many went out, which
// failures came back how often, and how long the sends took.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallyprobe {

struct RepeatSample {
    std::int64_t atMs = 0;  // when the send began, counted from the start of the run
    std::int64_t ms = 0;    // how long it took
    bool ok = false;
    std::string error;  // the failure's text; empty for a success
};

struct FailureCount {
    std::string error;
    int count = 0;
};

// Times over every send of the run, failed ones included: a refused send
// still cost its caller that long.
struct TimeFigures {
    std::int64_t min = 0;
    std::int64_t median = 0;
    std::int64_t p95 = 0;
    std::int64_t max = 0;
};

class RepeatStats {
public:
    void Clear();
    void Add(RepeatSample sample);

    const std::vector<RepeatSample>& Samples() const { return samples_; }
    int Sends() const { return static_cast<int>(samples_.size()); }
    int Failures() const { return failures_; }
    // Failures grouped by their text, the most frequent first; of texts
    // seen equally often, the one that got there first comes first.
    const std::vector<FailureCount>& FailuresByError() const { return byError_; }
    // None before the first send.
    std::optional<TimeFigures> Times() const;

private:
    std::int64_t Percentile(int percent) const;

    std::vector<RepeatSample> samples_;
    std::vector<std::int64_t> sortedMs_;  // kept sorted as samples come
    int failures_ = 0;
    std::vector<FailureCount> byError_;
};

}  // namespace tallyprobe
