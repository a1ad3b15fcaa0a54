#include "HistorySearch.h"

#include <utility>

namespace tallyprobe {

HistorySearch::HistorySearch(CallHistory& history, Pages pages)
    : history_(history), pages_(std::move(pages)), thread_([this] { Run(); }) {}

HistorySearch::~HistorySearch() {
    {
        const std::lock_guard guard(mutex_);
        stopping_ = true;
        latest_ = 0;
    }
    wake_.notify_one();
    thread_.join();
}

std::uint64_t HistorySearch::Start(std::string text) {
    std::uint64_t search = 0;
    {
        const std::lock_guard guard(mutex_);
        text_ = std::move(text);
        search = ++started_;
        latest_ = search;
    }
    wake_.notify_one();
    return search;
}

// Waits for a search newer than the last one run; texts typed while one
// runs are skipped but for the newest.
void HistorySearch::Run() {
    std::uint64_t done = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || started_ != done; });
        if (stopping_) return;
        done = started_;
        const std::string text = text_;
        lock.unlock();
        Search(done, text);
        lock.lock();
    }
}

void HistorySearch::Search(std::uint64_t search, const std::string& text) {
    const bool finished = history_.Find(
        text,
        [&](std::vector<CallRecord> calls) {
            if (!Superseded(search)) pages_({search, std::move(calls), false, true});
        },
        [&] { return Superseded(search); });
    // Ended by a newer search: its own pages follow.
    if (!finished && Superseded(search)) return;
    pages_({search, {}, true, finished});
}

}  // namespace tallyprobe
