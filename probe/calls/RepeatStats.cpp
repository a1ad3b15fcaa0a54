#include "RepeatStats.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tallyprobe {

void RepeatStats::Clear() {
    samples_.clear();
    sortedMs_.clear();
    failures_ = 0;
    byError_.clear();
}

void RepeatStats::Add(RepeatSample sample) {
    sortedMs_.insert(std::upper_bound(sortedMs_.begin(), sortedMs_.end(), sample.ms), sample.ms);
    if (!sample.ok) {
        ++failures_;
        auto group = std::find_if(byError_.begin(), byError_.end(),
                                  [&](const FailureCount& failure) { return failure.error == sample.error; });
        if (group == byError_.end()) group = byError_.insert(byError_.end(), FailureCount{sample.error, 0});
        ++group->count;
        // One step forward past the groups it now outnumbers keeps the
        // order without sorting the whole list again.
        while (group != byError_.begin() && std::prev(group)->count < group->count) {
            std::iter_swap(group, std::prev(group));
            --group;
        }
    }
    samples_.push_back(std::move(sample));
}

std::optional<TimeFigures> RepeatStats::Times() const {
    if (sortedMs_.empty()) return std::nullopt;
    return TimeFigures{sortedMs_.front(), Percentile(50), Percentile(95), sortedMs_.back()};
}

// Nearest rank: the smallest time that at least percent of the sends did
// not exceed, i.e. the ceil(percent / 100 * n)-th smallest. Always one of
// the measured times; the median of an even count is the lower middle one.
std::int64_t RepeatStats::Percentile(int percent) const {
    const std::size_t n = sortedMs_.size();
    const std::size_t rank = std::max<std::size_t>(1, (static_cast<std::size_t>(percent) * n + 99) / 100);
    return sortedMs_[rank - 1];
}

}  // namespace tallyprobe
