#pragma once
// The calls made from the tool, kept across runs in an SQLite file of the
// user's data folder, so yesterday's request can be looked up and sent
// again. Keeping them is a convenience that never costs a call any time: a
// writer thread of its own opens, checks and writes the file, and a call it
// cannot write yet (another program holds the file) waits in memory until
// the file is free. State() says what keeps the history from its file.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "CallRecord.h"

namespace tallygate {
class Database;
}

namespace tallyprobe {

class CallHistory {
public:
    // Older calls are dropped first when a new one would make more than
    // this many calls or more than this many bytes in the file, its search
    // index included. The index of JSON answers takes about one and a half
    // times their size, so the bound holds as many calls of a megabyte as
    // 256 MB did without it, and a full file of an earlier version keeps
    // such calls when its index is built.
    static constexpr std::size_t kKeptCalls = 1000;
    static constexpr std::uint64_t kKeptBytes = 768ull * 1024 * 1024;
    // The input, the request's body and the answer's body are each kept cut
    // to this many bytes, at the start of a UTF-8 character, and marked.
    static constexpr std::size_t kPartLimit = 1024 * 1024;
    // Calls waiting for a busy file are held up to this many bytes; the
    // oldest waiting ones are given up beyond it.
    static constexpr std::size_t kWaitingBytes = 64 * 1024 * 1024;

    struct Limits {
        std::size_t calls = kKeptCalls;
        std::uint64_t bytes = kKeptBytes;
    };

    // What keeps the calls from the file.
    enum class Trouble {
        kNone,
        kNoFolder,   // neither XDG_DATA_HOME nor HOME names a data folder
        kLink,       // the file is a symbolic link, which is never followed
        kNotAFile,   // the file is a folder or some other kind of thing
        kNotOwned,   // the file belongs to another user
        kBusy,       // another program holds the file; calls wait in memory
        kOther,      // detail has the system's words
    };

    struct Status {
        bool ready = false;  // the file is open and checked: Find and Get read it
        Trouble trouble = Trouble::kNone;
        std::string detail;                 // the path and the system's words
        std::size_t waiting = 0;            // calls held in memory for the file
        std::size_t lost = 0;               // calls given up since one was last kept
        std::filesystem::path movedAside;   // where a damaged file went at opening
        bool indexed = false;  // the file's search index is built (an older file gets one on opening)
        std::string readFailure;            // why the last Find or Get could not read
    };

    // tallygate/probe-history.sqlite in $XDG_DATA_HOME, or in
    // ~/.local/share when that is unset or not an absolute path. Empty when
    // there is no home folder either.
    static std::filesystem::path DefaultPath();

    explicit CallHistory(std::filesystem::path file = DefaultPath());
    // changed is called on the writer thread whenever the file or State()
    // changed: the file was opened, calls were written or could not be.
    CallHistory(std::filesystem::path file, Limits limits, std::function<void()> changed = {});
    // Writes what still waits, unless the file stays busy, then stops.
    ~CallHistory();
    CallHistory(const CallHistory&) = delete;
    CallHistory& operator=(const CallHistory&) = delete;

    // Hands the call to the writer, cut to the limits, and returns at once.
    // It gets a new number, the newest, once it is written.
    void Add(const CallRecord& call);

    // The kept calls, newest first, whose action, error text, input,
    // request or answer contain text (letter case of A-Z ignored; every
    // character stands for itself); all of them for an empty text. Only
    // what a list shows: no input and no exchange. Nothing while the file
    // cannot be read (not yet opened, or held by another program).
    // Find and Get read through a connection of the calling thread's own.
    std::optional<std::vector<CallRecord>> Find(std::string_view text);

    // A page of calls found, newest first.
    using Found = std::function<void(std::vector<CallRecord> page)>;
    // Asked while a search runs: true ends it.
    using Stop = std::function<bool()>;
    // Finds as above and hands the calls over as they are found: the first
    // one at once, the rest in pages, so a long search shows its first
    // calls quickly; one thread may search while another reads. False when
    // the file cannot be read or stop ended the search.
    bool Find(std::string_view text, const Found& found, const Stop& stop = {});

    // One kept call whole; nothing once it has been dropped.
    std::optional<CallRecord> Get(std::int64_t id);

    Status State() const;
    const std::filesystem::path& File() const { return file_; }

private:
    void Run();
    std::unique_ptr<tallygate::Database> OpenWriter(std::unique_lock<std::mutex>& lock);
    void WriteWaiting(tallygate::Database& db, std::unique_lock<std::mutex>& lock);
    void GiveUpWaiting();
    void Fail(std::exception_ptr error);
    tallygate::Database* Reader();
    // Runs work on the reading connection; nothing when it cannot read.
    template <typename Work>
    auto Read(Work work) -> std::optional<decltype(work(std::declval<tallygate::Database&>()))>;

    const std::filesystem::path file_;
    const Limits limits_;
    const std::function<void()> changed_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<CallRecord> waiting_;
    std::size_t waitingBytes_ = 0;
    bool writing_ = false;  // a call out of the queue is being written
    bool retry_ = true;  // a new call came since the file last failed
    bool stopping_ = false;
    Status status_;

    // SQLite connections are used by one thread each.
    std::map<std::thread::id, std::unique_ptr<tallygate::Database>> readers_;
    std::thread writer_;
};

}  // namespace tallyprobe
