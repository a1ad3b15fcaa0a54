#include "CallHistory.h"

#include <exception>
#include <system_error>

#include "Sqlite.h"
#include "UserFolders.h"

namespace tallyprobe {

using tallygate::Database;
using tallygate::Statement;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS calls ("
    " id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, kind INTEGER NOT NULL, channel INTEGER NOT NULL,"
    " action TEXT NOT NULL, ok INTEGER NOT NULL, ms INTEGER NOT NULL, error TEXT NOT NULL,"
    " reached_wire INTEGER NOT NULL, answer_cut INTEGER NOT NULL, input TEXT NOT NULL,"
    " url TEXT NOT NULL, request_head TEXT NOT NULL, request_body TEXT NOT NULL,"
    " response_head TEXT NOT NULL, response_body TEXT NOT NULL, status INTEGER NOT NULL, failure TEXT NOT NULL)";

// A list needs the first columns only; Get reads them all, in this order.
constexpr const char* kListColumns = "id, at_ms, kind, channel, action, ok, ms, error, reached_wire, answer_cut";
constexpr const char* kOtherColumns =
    "input, url, request_head, request_body, response_head, response_body, status, failure";

constexpr const char* kMatches =
    " WHERE action LIKE ?1 ESCAPE '\\' OR error LIKE ?1 ESCAPE '\\' OR input LIKE ?1 ESCAPE '\\'"
    " OR url LIKE ?1 ESCAPE '\\' OR request_head LIKE ?1 ESCAPE '\\' OR request_body LIKE ?1 ESCAPE '\\'"
    " OR response_head LIKE ?1 ESCAPE '\\' OR response_body LIKE ?1 ESCAPE '\\'";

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
    call.answerCut = row.ColumnInt64(9) != 0;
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
    std::string answer = call.wire.responseBody;
    const bool cut = CutToLimit(answer, CallHistory::kAnswerLimit) || call.answerCut;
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
    number(cut);
    text(call.input);
    text(call.wire.url);
    text(call.wire.requestHead);
    text(call.wire.requestBody);
    text(call.wire.responseHead);
    text(answer);
    number(call.wire.status);
    text(call.wire.failure);
    insert.Step();
}

void DropAllBut(Database& db, std::size_t newest) {
    Statement drop = db.Prepare("DELETE FROM calls WHERE id <= (SELECT id FROM calls ORDER BY id DESC LIMIT 1 OFFSET ?1)");
    drop.BindInt64(1, static_cast<std::int64_t>(newest));
    drop.Step();
}

std::string JournalMode(Database& db) {
    Statement mode = db.Prepare("PRAGMA journal_mode");
    return mode.Step() ? mode.ColumnText(0) : std::string();
}

}  // namespace

std::filesystem::path CallHistory::DefaultPath() {
    try {
        return tallygate::UserBaseFolder("XDG_DATA_HOME", "/.local/share") / "tallygate" / "probe-history.sqlite";
    } catch (const std::runtime_error&) {
        return {};
    }
}

CallHistory::CallHistory(std::filesystem::path file, std::size_t keptCalls)
    : file_(std::move(file)), keptCalls_(keptCalls) {
    Open();
}

CallHistory::~CallHistory() = default;

bool CallHistory::Open() {
    if (db_) return true;
    if (file_.empty()) {
        problem_ = "no data folder: neither XDG_DATA_HOME nor HOME names one";
        return false;
    }
    try {
        auto db = std::make_unique<Database>(tallygate::OpenPrivateDatabase(file_));
        // Another run of the tool may be adding at the same moment: with a
        // write-ahead log readers never wait, and writers wait their turn.
        if (JournalMode(*db) != "wal") db->Execute("PRAGMA journal_mode=WAL");
        // With the log this never corrupts the file; a power cut may lose
        // the last call kept, and a call is never kept at the cost of a wait.
        db->Execute("PRAGMA synchronous=NORMAL");
        db->Execute(kSchema);
        db_ = std::move(db);
    } catch (const std::system_error& e) {
        problem_ = e.what();  // names the folder or file it failed on
        return false;
    } catch (const std::exception& e) {
        problem_ = file_.string() + ": " + e.what();
        return false;
    }
    return true;
}

template <typename Work>
bool CallHistory::Use(Work work) {
    if (!Open()) return false;
    try {
        work(*db_);
    } catch (const std::exception& e) {
        problem_ = file_.string() + ": " + e.what();
        return false;
    }
    return true;
}

// Only a call kept again shows the history works again: a file that can be
// read may still refuse writes.
bool CallHistory::Add(const CallRecord& call) {
    const bool kept = Use([&](Database& db) {
        db.WriteTransaction([&] {
            Insert(db, call);
            DropAllBut(db, keptCalls_);
        });
    });
    if (kept) problem_.clear();
    return kept;
}

std::vector<CallRecord> CallHistory::Find(std::string_view text) {
    std::vector<CallRecord> calls;
    const bool found = Use([&](Database& db) {
        Statement query = db.Prepare(std::string("SELECT ") + kListColumns + " FROM calls" +
                                     (text.empty() ? "" : kMatches) + " ORDER BY id DESC");
        if (!text.empty()) query.BindText(1, ContainsPattern(text));
        while (query.Step()) calls.push_back(ListedCall(query));
    });
    if (!found) calls.clear();
    return calls;
}

std::optional<CallRecord> CallHistory::Get(std::int64_t id) {
    std::optional<CallRecord> call;
    Use([&](Database& db) {
        Statement query =
            db.Prepare(std::string("SELECT ") + kListColumns + ", " + kOtherColumns + " FROM calls WHERE id = ?1");
        query.BindInt64(1, id);
        if (query.Step()) call = WholeCall(query);
    });
    return call;
}

}  // namespace tallyprobe
