#include "CallHistory.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "Sqlite.h"
#include "UserFolders.h"

namespace tallyprobe {

using tallygate::Database;
using tallygate::SqlError;
using tallygate::Statement;
namespace fs = std::filesystem;

namespace {

// The writer may wait a while for another program's write: it keeps no one
// waiting. The page's reads hold up the window, so they barely wait.
constexpr int kWriterWaitMs = 1000;
constexpr int kReaderWaitMs = 100;
// Between two tries at a file that stays busy.
constexpr std::chrono::milliseconds kRetryPause(200);
// A search hands over what it found at most this long after finding it.
constexpr std::chrono::milliseconds kPageTime(20);
// How often a search asks whether it is still wanted, in SQLite's steps.
constexpr int kStepsBetweenAsks = 1000;

// Which parts of a kept call are cut, one bit each in the column cut; a
// file of an older run has only the answer's bit there.
constexpr std::int64_t kAnswerCut = 1, kRequestCut = 2, kInputCut = 4;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS calls ("
    " id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, kind INTEGER NOT NULL, channel INTEGER NOT NULL,"
    " action TEXT NOT NULL, ok INTEGER NOT NULL, ms INTEGER NOT NULL, error TEXT NOT NULL,"
    " reached_wire INTEGER NOT NULL, cut INTEGER NOT NULL, input TEXT NOT NULL,"
    " url TEXT NOT NULL, request_head TEXT NOT NULL, request_body TEXT NOT NULL,"
    " response_head TEXT NOT NULL, response_body TEXT NOT NULL, status INTEGER NOT NULL, failure TEXT NOT NULL)";

// A list needs the first columns only; Get reads them all, in this order.
// The small columns come first in every row, so a list never reads the
// pages of the large ones.
constexpr const char* kListColumns = "id, at_ms, kind, channel, action, ok, ms, error, reached_wire, cut";
constexpr const char* kOtherColumns =
    "input, url, request_head, request_body, response_head, response_body, status, failure";

// The parts of a call a search looks in, in the order it looks.
constexpr const char* kSearched[] = {"action",       "error",        "input",         "url",
                                     "request_head", "request_body", "response_head", "response_body"};

// name LIKE ?1 for every searched part, joined by OR: the literal meaning of
// a search (A-Z in either case, every other character as it stands).
std::string Contains() {
    std::string sql;
    for (const char* part : kSearched) sql += std::string(sql.empty() ? "" : " OR ") + part + " LIKE ?1 ESCAPE '\\'";
    return "(" + sql + ")";
}

// The searched parts joined by ", ", each after prefix ("new.", "old.").
std::string SearchedParts(const std::string& prefix = "") {
    std::string list;
    for (const char* part : kSearched) list += (list.empty() ? "" : ", ") + prefix + part;
    return list;
}

// A trigram index over the searched parts that reads its text from calls,
// so the large answers are not kept twice; triggers keep it in step. A
// deleted row has to be named with the text it was indexed with, which the
// trigger still has.
std::string IndexSchema() {
    const std::string parts = SearchedParts();
    return "CREATE VIRTUAL TABLE calls_text USING fts5(" + parts +
           ", content='calls', content_rowid='id', tokenize='trigram');"
           "CREATE TRIGGER calls_text_added AFTER INSERT ON calls BEGIN"
           " INSERT INTO calls_text(rowid, " + parts + ") VALUES (new.id, " + SearchedParts("new.") + "); END;"
           "CREATE TRIGGER calls_text_dropped AFTER DELETE ON calls BEGIN"
           " INSERT INTO calls_text(calls_text, rowid, " + parts + ") VALUES ('delete', old.id, " +
           SearchedParts("old.") + "); END;"
           "INSERT INTO calls_text(calls_text) VALUES ('rebuild');";
}

// The index takes a text apart into runs of three characters: a shorter
// one is found by reading every call.
constexpr std::size_t kShortestIndexed = 3;

std::size_t Characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The text as one quoted phrase of the index's query language, so none of
// its characters is an operator.
std::string Phrase(std::string_view text) {
    std::string phrase = "\"";
    for (const char c : text) {
        phrase += c;
        if (c == '"') phrase += '"';
    }
    return phrase + '"';
}

// A LIKE pattern that finds text anywhere, its own % and _ taken literally.
std::string ContainsPattern(std::string_view text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// Cuts at most limit bytes, never inside a UTF-8 sequence: a cut that would
// fall on a continuation byte moves back to the start of its character.
// Bytes that are no UTF-8 at all are cut where the limit falls.
bool CutToLimit(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return false;
    std::size_t cut = limit;
    const auto continuation = [&text](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    while (cut > 0 && limit - cut < 3 && continuation(cut)) --cut;
    if (continuation(cut)) cut = limit;
    text.resize(cut);
    return true;
}

// The call as it is kept: its large parts cut and marked.
CallRecord Stored(const CallRecord& call) {
    CallRecord kept = call;
    kept.inputCut = CutToLimit(kept.input, CallHistory::kPartLimit) || call.inputCut;
    kept.requestCut = CutToLimit(kept.wire.requestBody, CallHistory::kPartLimit) || call.requestCut;
    kept.answerCut = CutToLimit(kept.wire.responseBody, CallHistory::kPartLimit) || call.answerCut;
    return kept;
}

std::size_t SizeOf(const CallRecord& call) {
    const tallygate::WireExchange& wire = call.wire;
    return sizeof call + call.action.size() + call.input.size() + call.error.size() + wire.url.size() +
           wire.requestHead.size() + wire.requestBody.size() + wire.responseHead.size() + wire.responseBody.size() +
           wire.failure.size();
}

std::int64_t EpochMs(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

CallRecord ListedCall(const Statement& row) {
    CallRecord call;
    call.id = row.ColumnInt64(0);
    call.at = std::chrono::system_clock::time_point(std::chrono::milliseconds(row.ColumnInt64(1)));
    call.kind = static_cast<CallKind>(row.ColumnInt64(2));
    call.channel = static_cast<int>(row.ColumnInt64(3));
    call.action = row.ColumnText(4);
    call.ok = row.ColumnInt64(5) != 0;
    call.ms = row.ColumnInt64(6);
    call.error = row.ColumnText(7);
    call.reachedWire = row.ColumnInt64(8) != 0;
    const std::int64_t cut = row.ColumnInt64(9);
    call.answerCut = (cut & kAnswerCut) != 0;
    call.requestCut = (cut & kRequestCut) != 0;
    call.inputCut = (cut & kInputCut) != 0;
    return call;
}

CallRecord WholeCall(const Statement& row) {
    CallRecord call = ListedCall(row);
    call.input = row.ColumnText(10);
    call.wire.url = row.ColumnText(11);
    call.wire.requestHead = row.ColumnText(12);
    call.wire.requestBody = row.ColumnText(13);
    call.wire.responseHead = row.ColumnText(14);
    call.wire.responseBody = row.ColumnText(15);
    call.wire.status = static_cast<long>(row.ColumnInt64(16));
    call.wire.failure = row.ColumnText(17);
    return call;
}

void Insert(Database& db, const CallRecord& call) {
    Statement insert = db.Prepare(std::string("INSERT INTO calls (") + kListColumns + ", " + kOtherColumns +
                                  ") VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int column = 0;
    const auto number = [&insert, &column](std::int64_t value) { insert.BindInt64(++column, value); };
    const auto text = [&insert, &column](std::string_view value) { insert.BindText(++column, value); };
    number(EpochMs(call.at));
    number(static_cast<std::int64_t>(call.kind));
    number(call.channel);
    text(call.action);
    number(call.ok);
    number(call.ms);
    text(call.error);
    number(call.reachedWire);
    number((call.answerCut ? kAnswerCut : 0) | (call.requestCut ? kRequestCut : 0) | (call.inputCut ? kInputCut : 0));
    text(call.input);
    text(call.wire.url);
    text(call.wire.requestHead);
    text(call.wire.requestBody);
    text(call.wire.responseHead);
    text(call.wire.responseBody);
    number(call.wire.status);
    text(call.wire.failure);
    insert.Step();
}

std::int64_t Number(Database& db, const char* sql) {
    Statement query = db.Prepare(sql);
    return query.Step() ? query.ColumnInt64(0) : 0;
}

std::string Text(Database& db, const char* sql) {
    Statement query = db.Prepare(sql);
    return query.Step() ? query.ColumnText(0) : std::string();
}

// The bytes the kept calls take in the file; pages freed by dropped calls
// are reused before the file grows.
std::uint64_t UsedBytes(Database& db) {
    return static_cast<std::uint64_t>(
        Number(db, "SELECT (c.page_count - f.freelist_count) * s.page_size"
                   " FROM pragma_page_count() c, pragma_freelist_count() f, pragma_page_size() s"));
}

// Drops the oldest call unless it is the only one left.
bool DropOldest(Database& db) {
    db.Execute("DELETE FROM calls WHERE id = (SELECT MIN(id) FROM calls WHERE id < (SELECT MAX(id) FROM calls))");
    return sqlite3_changes(db.handle()) > 0;
}

bool Indexed(Database& db) { return Number(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'calls_text'") != 0; }

// The index forgets a dropped call by adding a note that it is gone: its
// pages come free only when the index is merged, which rewrites all of it.
void Compact(Database& db) {
    if (Indexed(db)) db.Execute("INSERT INTO calls_text(calls_text) VALUES ('optimize')");
}

// The bytes of the oldest call's texts.
std::uint64_t OldestCallBytes(Database& db) {
    std::string sum;
    for (const char* part : kSearched) sum += std::string(sum.empty() ? "" : " + ") + "length(CAST(" + part + " AS BLOB))";
    return static_cast<std::uint64_t>(Number(db, ("SELECT " + sum + " FROM calls WHERE id = (SELECT MIN(id) FROM calls)").c_str()));
}

// Drops the oldest calls until their texts make room for the bound and a
// sixteenth of it more, then merges the index once, so that their part of
// it comes free too, and drops more only if that was not enough. The calls
// that follow fit in the room made, without a merge each.
void MakeRoom(Database& db, std::uint64_t bound) {
    const std::uint64_t goal = UsedBytes(db) - bound + bound / 16;
    std::uint64_t freed = 0;
    while (freed < goal) {
        const std::uint64_t bytes = OldestCallBytes(db);
        if (!DropOldest(db)) break;
        freed += bytes;
    }
    Compact(db);
    while (UsedBytes(db) > bound && DropOldest(db)) {
    }
}

// Oldest calls go first until both bounds hold, index included; the pages
// they leave are given back, so the file shrinks with them.
void Prune(Database& db, const CallHistory::Limits& limits) {
    Statement drop = db.Prepare("DELETE FROM calls WHERE id <= (SELECT id FROM calls ORDER BY id DESC LIMIT 1 OFFSET ?1)");
    drop.BindInt64(1, static_cast<std::int64_t>(limits.calls));
    drop.Step();
    if (UsedBytes(db) > limits.bytes) MakeRoom(db, limits.bytes);
    db.Execute("PRAGMA incremental_vacuum");
}

// quick_check reads every page: a file cut short or overwritten shows here,
// before any of it is listed or written to.
bool Damaged(Database& db) {
    try {
        return Text(db, "PRAGMA quick_check") != "ok";
    } catch (const SqlError& e) {
        if (e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB) return true;
        throw;
    }
}

// Beside the file, as the damaged connection book is kept beside the book:
// name_damaged.sqlite, replacing an older one. Its log goes with it, or
// SQLite would play it into the new file.
fs::path MoveAside(const fs::path& file) {
    fs::path aside = file;
    aside.replace_filename(file.stem().string() + "_damaged" + file.extension().string());
    const fs::path log = file.string() + "-wal";
    const fs::path asideLog = aside.string() + "-wal";
    fs::remove(asideLog);
    fs::rename(file, aside);
    if (fs::exists(fs::symlink_status(log))) fs::rename(log, asideLog);
    fs::remove(file.string() + "-shm");
    return aside;
}

std::unique_ptr<Database> OpenPrivate(const fs::path& file, int waitMs) {
    auto db = std::make_unique<Database>(tallygate::OpenPrivateDatabase(file));
    sqlite3_busy_timeout(db->handle(), waitMs);
    return db;
}

void Prepare(Database& db) {
    // Takes effect on a new file only; an older one is converted below.
    db.Execute("PRAGMA auto_vacuum=INCREMENTAL");
    // Another run of the tool may be adding at the same moment: with a
    // write-ahead log readers never wait, and writers wait their turn.
    if (Text(db, "PRAGMA journal_mode") != "wal") db.Execute("PRAGMA journal_mode=WAL");
    // With the log this never corrupts the file; a power cut may lose the
    // last call kept. After a checkpoint the log is cut back to 4 MB.
    db.Execute("PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=4194304");
    db.Execute(kSchema);
    if (Number(db, "SELECT COUNT(*) FROM pragma_table_info('calls') WHERE name = 'answer_cut'") != 0) {
        db.Execute("ALTER TABLE calls RENAME COLUMN answer_cut TO cut");
    }
}

// Once after opening, as the file may come from a run with other bounds.
// A file of an older run has no index: it is built once, in one
// transaction, so a reader either searches the whole index or reads every
// call. It never gave pages back either: rewritten once, at most the
// bound's size, after which it does.
void Tidy(Database& db, const CallHistory::Limits& limits) {
    db.WriteTransaction([&] {
        if (!Indexed(db)) db.Execute(IndexSchema().c_str());
        Prune(db, limits);
    });
    if (Number(db, "PRAGMA auto_vacuum") != 2) db.Execute("PRAGMA auto_vacuum=INCREMENTAL; VACUUM");
}

// The calls that contain text, newest first. With the index, the index
// names the calls that may hold it (it folds letter case beyond A-Z) and
// the LIKE test keeps those that do; a short text, or a file whose index is
// not built yet, is looked for in every call.
Statement FindQuery(Database& db, std::string_view text) {
    const std::string list = std::string("SELECT ") + kListColumns;
    if (text.empty()) return db.Prepare(list + " FROM calls ORDER BY id DESC");
    const bool indexed = Characters(text) >= kShortestIndexed && Indexed(db);
    Statement query = db.Prepare(
        indexed ? list + " FROM (SELECT rowid AS found FROM calls_text WHERE calls_text MATCH ?2)"
                         " CROSS JOIN calls ON id = found WHERE " + Contains() + " ORDER BY found DESC"
                : list + " FROM calls WHERE " + Contains() + " ORDER BY id DESC");
    query.BindText(1, ContainsPattern(text));
    if (indexed) query.BindText(2, Phrase(text));
    return query;
}

// The first call found is handed over at once, so a list shows it while
// the search goes on; the rest in pages of what came in a moment. False
// when stop ended it first.
bool HandOver(Statement& query, const CallHistory::Found& found, const CallHistory::Stop& stop) {
    std::vector<CallRecord> page;
    bool first = true;
    auto handed = std::chrono::steady_clock::now();
    while (query.Step()) {
        if (stop && stop()) return false;
        page.push_back(ListedCall(query));
        const auto now = std::chrono::steady_clock::now();
        if (first || now - handed >= kPageTime) {
            found(std::exchange(page, {}));
            first = false;
            handed = now;
        }
    }
    if (!page.empty()) found(std::move(page));
    return true;
}

// Lets stop end a search while SQLite works on it, not only between rows:
// one row of a long scan may take a while to come.
class Interruption {
public:
    Interruption(Database& db, const CallHistory::Stop& stop) : db_(db), stop_(stop) {
        if (stop_) sqlite3_progress_handler(db_.handle(), kStepsBetweenAsks, &Asked, this);
    }
    ~Interruption() { sqlite3_progress_handler(db_.handle(), 0, nullptr, nullptr); }
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

private:
    static int Asked(void* self) { return static_cast<Interruption*>(self)->stop_() ? 1 : 0; }

    Database& db_;
    const CallHistory::Stop& stop_;
};

// Leaves the lock for the time it lives.
class Unlocked {
public:
    explicit Unlocked(std::unique_lock<std::mutex>& lock) : lock_(lock) { lock_.unlock(); }
    ~Unlocked() { lock_.lock(); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    std::unique_lock<std::mutex>& lock_;
};

CallHistory::Trouble TroubleOf(int error) {
    switch (error) {
        case ELOOP: return CallHistory::Trouble::kLink;
        case EINVAL: return CallHistory::Trouble::kNotAFile;
        case EPERM: return CallHistory::Trouble::kNotOwned;
        default: return CallHistory::Trouble::kOther;
    }
}

}  // namespace

fs::path CallHistory::DefaultPath() {
    try {
        return tallygate::UserBaseFolder("XDG_DATA_HOME", "/.local/share") / "tallygate" / "probe-history.sqlite";
    } catch (const std::runtime_error&) {
        return {};
    }
}

CallHistory::CallHistory(fs::path file) : CallHistory(std::move(file), Limits{}) {}

CallHistory::CallHistory(fs::path file, Limits limits, std::function<void()> changed)
    : file_(std::move(file)), limits_(limits), changed_(std::move(changed)) {
    writer_ = std::thread([this] { Run(); });
}

CallHistory::~CallHistory() {
    {
        const std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void CallHistory::Add(const CallRecord& call) {
    CallRecord kept = Stored(call);
    {
        const std::lock_guard guard(mutex_);
        waitingBytes_ += SizeOf(kept);
        waiting_.push_back(std::move(kept));
        // A file busy for long must not cost unbounded memory.
        while (waitingBytes_ > kWaitingBytes && waiting_.size() > 1) {
            waitingBytes_ -= SizeOf(waiting_.front());
            waiting_.pop_front();
            ++status_.lost;
        }
        retry_ = true;
    }
    wake_.notify_one();
}

CallHistory::Status CallHistory::State() const {
    const std::lock_guard guard(mutex_);
    Status status = status_;
    status.waiting = waiting_.size() + (writing_ ? 1 : 0);
    return status;
}

// The writer thread: opens and checks the file, then writes what waits,
// trying again while another program holds the file. At the end it tries
// once more for what still waits.
void CallHistory::Run() {
    std::unique_ptr<Database> db;
    bool tidy = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || retry_; });
        const bool last = stopping_;
        if (last && (!retry_ || waiting_.empty())) break;
        retry_ = false;
        try {
            if (!db) db = OpenWriter(lock);
            if (tidy) {
                {
                    const Unlocked unlocked(lock);
                    Tidy(*db, limits_);
                }
                tidy = false;
                status_.indexed = true;
            }
            WriteWaiting(*db, lock);
            status_.trouble = Trouble::kNone;
            status_.detail.clear();
        } catch (...) {
            Fail(std::current_exception());
        }
        if (changed_) {
            const Unlocked unlocked(lock);
            changed_();
        }
        if (last) break;
        if (status_.trouble == Trouble::kBusy) wake_.wait_for(lock, kRetryPause, [this] { return stopping_; });
    }
}

// Called with the lock held; the file is opened and checked without it.
// Readers may use it from here on, while the writer may still wait for it.
std::unique_ptr<Database> CallHistory::OpenWriter(std::unique_lock<std::mutex>& lock) {
    if (file_.empty()) throw std::runtime_error("no data folder: neither XDG_DATA_HOME nor HOME names one");
    std::unique_ptr<Database> db;
    fs::path aside;
    {
        const Unlocked unlocked(lock);
        db = OpenPrivate(file_, kWriterWaitMs);
        if (Damaged(*db)) {
            db.reset();
            aside = MoveAside(file_);
            db = OpenPrivate(file_, kWriterWaitMs);
        }
        Prepare(*db);
    }
    if (!aside.empty()) status_.movedAside = aside;
    status_.ready = true;
    return db;
}

// One call at a time, out of the queue while it is written, back at its
// head when the file refuses it.
void CallHistory::WriteWaiting(Database& db, std::unique_lock<std::mutex>& lock) {
    while (!waiting_.empty()) {
        CallRecord call = std::move(waiting_.front());
        waiting_.pop_front();
        const std::size_t bytes = SizeOf(call);
        waitingBytes_ -= bytes;
        writing_ = true;
        try {
            const Unlocked unlocked(lock);
            db.WriteTransaction([&] {
                Insert(db, call);
                Prune(db, limits_);
            });
        } catch (...) {
            writing_ = false;
            waitingBytes_ += bytes;
            waiting_.push_front(std::move(call));
            throw;
        }
        writing_ = false;
        status_.lost = 0;
    }
}

// Called with the lock held. A busy file is tried again; anything else
// gives up the waiting calls until a new one comes.
void CallHistory::Fail(std::exception_ptr error) {
    Trouble trouble = Trouble::kOther;
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        trouble = TroubleOf(e.code().value());
        status_.detail = e.what();  // names the folder or file it failed on
    } catch (const SqlError& e) {
        const bool busy = e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED;
        trouble = busy ? Trouble::kBusy : Trouble::kOther;
        status_.detail = file_.string() + ": " + e.what();
    } catch (const std::exception& e) {
        status_.detail = file_.empty() ? e.what() : file_.string() + ": " + e.what();
    }
    status_.trouble = file_.empty() ? Trouble::kNoFolder : trouble;
    if (trouble == Trouble::kBusy) {
        retry_ = true;
        return;
    }
    status_.lost += waiting_.size();
    waiting_.clear();
    waitingBytes_ = 0;
}

Database* CallHistory::Reader() {
    const std::thread::id thread = std::this_thread::get_id();
    {
        const std::lock_guard guard(mutex_);
        if (!status_.ready) return nullptr;
        if (const auto found = readers_.find(thread); found != readers_.end()) return found->second.get();
    }
    std::unique_ptr<Database> db = OpenPrivate(file_, kReaderWaitMs);
    const std::lock_guard guard(mutex_);
    return (readers_[thread] = std::move(db)).get();
}

template <typename Work>
auto CallHistory::Read(Work work) -> std::optional<decltype(work(std::declval<Database&>()))> {
    std::string failure;
    std::optional<decltype(work(std::declval<Database&>()))> result;
    try {
        if (Database* db = Reader()) result = work(*db);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    const std::lock_guard guard(mutex_);
    status_.readFailure = failure;
    return result;
}

std::optional<std::vector<CallRecord>> CallHistory::Find(std::string_view text) {
    std::vector<CallRecord> calls;
    const auto keep = [&calls](std::vector<CallRecord> page) {
        calls.insert(calls.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    };
    if (!Find(text, keep)) return std::nullopt;
    return calls;
}

bool CallHistory::Find(std::string_view text, const Found& found, const Stop& stop) {
    return Read([&](Database& db) {
        const Interruption interruption(db, stop);
        try {
            Statement query = FindQuery(db, text);
            return HandOver(query, found, stop);
        } catch (const SqlError& e) {
            if (e.code() != SQLITE_INTERRUPT) throw;
            return false;
        }
    }).value_or(false);
}

std::optional<CallRecord> CallHistory::Get(std::int64_t id) {
    return Read([&](Database& db) {
        Statement query =
            db.Prepare(std::string("SELECT ") + kListColumns + ", " + kOtherColumns + " FROM calls WHERE id = ?1");
        query.BindInt64(1, id);
        return query.Step() ? std::optional<CallRecord>(WholeCall(query)) : std::nullopt;
    }).value_or(std::nullopt);
}

}  // namespace tallyprobe
