#pragma once
// The calls made from the tool, kept across runs in an SQLite file of the
// user's data folder, so yesterday's request can be looked up and sent
// again. Keeping them is a convenience: when the file cannot be opened or
// written, the call it was asked to keep goes on regardless and Problem()
// says why, until a later call is kept again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CallRecord.h"

namespace tallygate {
class Database;
}

namespace tallyprobe {

class CallHistory {
public:
    // Older calls are dropped when a new one would make more than this.
    static constexpr std::size_t kKeptCalls = 1000;
    // An answer's body longer than this many bytes is kept cut to it, at
    // the start of a UTF-8 character, and marked as cut.
    static constexpr std::size_t kAnswerLimit = 1024 * 1024;

    // tallygate/probe-history.sqlite in $XDG_DATA_HOME, or in
    // ~/.local/share when that is unset or not an absolute path. Empty when
    // there is no home folder either.
    static std::filesystem::path DefaultPath();

    explicit CallHistory(std::filesystem::path file = DefaultPath(), std::size_t keptCalls = kKeptCalls);
    ~CallHistory();
    CallHistory(const CallHistory&) = delete;
    CallHistory& operator=(const CallHistory&) = delete;

    // Keeps the call under a new number, the newest. False when it could
    // not be kept.
    bool Add(const CallRecord& call);

    // The kept calls, newest first, whose action, error text, input,
    // request or answer contain text (letter case of A-Z ignored; every
    // character stands for itself); all of them for an empty text. Only
    // what a list shows: no input and no exchange.
    std::vector<CallRecord> Find(std::string_view text);

    // One kept call whole; nothing once it has been dropped.
    std::optional<CallRecord> Get(std::int64_t id);

    // Why the last call could not be kept, or the history not be read;
    // empty from the next call that is kept.
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& File() const { return file_; }

private:
    bool Open();
    // Runs work on the open file; what fails becomes the problem.
    template <typename Work>
    bool Use(Work work);

    std::filesystem::path file_;
    std::size_t keptCalls_;
    std::unique_ptr<tallygate::Database> db_;
    std::string problem_;
};

}  // namespace tallyprobe
