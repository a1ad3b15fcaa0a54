#pragma once
// Searches the call history on a thread of its own, so whoever types the
// text never waits for the file. Only the latest text counts: a newer one
// ends the search still running, and its pages are the only ones handed
// over from then on.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CallHistory.h"
#include "CallRecord.h"

namespace tallyprobe {

class HistorySearch {
public:
    struct Page {
        std::uint64_t search = 0;  // the number Start gave the search
        std::vector<CallRecord> calls;  // newest first, after those of the pages before
        bool last = false;       // the search is over
        bool readable = true;    // false on the last page when the file could not be read
    };
    // Called on the search thread for each page of the latest search; a
    // search always ends with a last page, unless a newer one ended it.
    using Pages = std::function<void(Page page)>;

    HistorySearch(CallHistory& history, Pages pages);
    // Ends the running search and waits for the thread.
    ~HistorySearch();
    HistorySearch(const HistorySearch&) = delete;
    HistorySearch& operator=(const HistorySearch&) = delete;

    // Searches for text (all calls for an empty one) and returns the
    // search's number at once.
    std::uint64_t Start(std::string text);

private:
    void Run();
    void Search(std::uint64_t search, const std::string& text);
    bool Superseded(std::uint64_t search) const { return latest_.load() != search; }

    CallHistory& history_;
    const Pages pages_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::string text_;
    std::atomic<std::uint64_t> latest_{0};  // the newest search started; 0 once stopping
    std::uint64_t started_ = 0;             // the newest search number given out
    bool stopping_ = false;
    std::thread thread_;  // last: it uses the members above
};

}  // namespace tallyprobe
