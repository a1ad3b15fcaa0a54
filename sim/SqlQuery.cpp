#include "SqlQuery.h"

#include "Envelope.h"
#include "Sqlite.h"

namespace tallysim {

namespace {

using tallygate::Database;
using tallygate::Json;
using tallygate::SqlError;
using tallygate::Statement;
using Clock = std::chrono::steady_clock;

// How many virtual-machine steps SQLite takes between two looks at the clock.
constexpr int kStepsBetweenChecks = 1000;

std::string HexText(const unsigned char* bytes, int size) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < size; ++i) {
        hex += kHex[bytes[i] >> 4];
        hex += kHex[bytes[i] & 0x0F];
    }
    return hex;
}

Json ColumnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(stmt, column);
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
        case SQLITE_NULL: return nullptr;
        case SQLITE_BLOB:
            return HexText(static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column)),
                           sqlite3_column_bytes(stmt, column));
        default:
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
}

Json RowObject(sqlite3_stmt* stmt) {
    Json row = Json::object();
    for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
        row[sqlite3_column_name(stmt, column)] = ColumnValue(stmt, column);
    }
    return row;
}

// A second statement could write (or hide behind a harmless first one), so
// the text must hold exactly one.
Statement PrepareSingleReadOnly(Database& db, std::string_view sql) {
    std::string_view tail;
    Statement stmt = db.Prepare(sql, &tail);
    if (stmt.empty()) throw SqlError("no SQL statement given");
    if (!db.Prepare(tail).empty()) throw SqlError("only one SQL statement may be given");
    if (!sqlite3_stmt_readonly(stmt.handle())) throw SqlError("only read-only statements may be run here");
    return stmt;
}

std::string Seconds(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// SQLite's progress handler: ends the query once its time is up or the
// simulator stops, and remembers why, so the caller gets that reason
// rather than SQLite's bare "interrupted".
class QueryWatch {
public:
    QueryWatch(Database& db, const QueryLimits& limits, const std::atomic<bool>& stopping)
        : deadline_(Clock::now() + limits.timeout), timeout_(limits.timeout), stopping_(stopping) {
        sqlite3_progress_handler(db.handle(), kStepsBetweenChecks, &QueryWatch::Check, this);
    }

    // The reason the query was ended, empty while it may run on.
    const std::string& reason() const { return reason_; }

private:
    static int Check(void* self) {
        auto& watch = *static_cast<QueryWatch*>(self);
        if (watch.stopping_) {
            watch.reason_ = "the simulator is stopping; the query was interrupted";
        } else if (Clock::now() > watch.deadline_) {
            watch.reason_ = "the query ran longer than the simulator's limit of " + Seconds(watch.timeout_) +
                            " and was stopped (tallysim --query-timeout)";
        }
        return watch.reason_.empty() ? 0 : 1;
    }

    Clock::time_point deadline_;
    std::chrono::milliseconds timeout_;
    const std::atomic<bool>& stopping_;
    std::string reason_;
};

// The rows are written out as they come, so the result never takes much
// more memory than its text, and its size is known at every row.
void AppendRow(std::string& text, sqlite3_stmt* stmt, const QueryLimits& limits) {
    text += text.size() == 1 ? "" : ",";
    text += JsonText(RowObject(stmt));
    if (text.size() + 1 > limits.maxResultBytes) {
        throw SqlError("the query's result is larger than the simulator's limit of " +
                       std::to_string(limits.maxResultBytes) + " bytes and was not sent (tallysim --max-result)");
    }
}

}  // namespace

std::string RunReadOnlyQuery(const std::filesystem::path& file, std::string_view sql, const QueryLimits& limits,
                             const std::atomic<bool>& stopping) {
    Database db(file, SQLITE_OPEN_READONLY);
    // ATTACH counts as read-only but would let the SQL text name any file.
    sqlite3_limit(db.handle(), SQLITE_LIMIT_ATTACHED, 0);
    const QueryWatch watch(db, limits, stopping);
    std::string rows = "[";
    try {
        Statement stmt = PrepareSingleReadOnly(db, sql);
        while (stmt.Step()) AppendRow(rows, stmt.handle(), limits);
    } catch (const SqlError&) {
        if (!watch.reason().empty()) throw SqlError(watch.reason());
        throw;
    }
    return rows + "]";
}

}  // namespace tallysim
