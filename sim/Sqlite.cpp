/*
 * Wraps the SQLite C interface so that every non-OK result code becomes a SqlError carrying the
 * connection's own error message. Database owns one connection, closed with sqlite3_close_v2, and
 * gives each new connection a busy timeout. Prepare compiles one statement at a time and reports
 * the uncompiled rest of the text. Each Statement holds a pointer back to its Database, whose Fail
 * reports the connection's latest error. QuoteIdentifier doubles inner quotes, so "a"b" becomes
 * "a""b".
 */
#include "Sqlite.h"

namespace tallysim {

namespace {
// Writers of the same account set (two pushes at once) wait for each other
// instead of failing at once with "database is locked".
constexpr int kBusyTimeoutMs = 5000;
}  // namespace

Database::Database(const std::filesystem::path& file, int flags) : db_(nullptr, sqlite3_close_v2) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // The handle is taken over before rc is checked, because SQLite can hand back a connection
    // even when opening fails; Fail then reads its message and the unique_ptr closes it. A null
    // handle means the connection could not be allocated at all.
    db_.reset(raw);
    if (rc != SQLITE_OK) Fail();
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
}

void Database::Execute(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
}

Statement Database::Prepare(std::string_view sql, std::string_view* tail) {
    sqlite3_stmt* stmt = nullptr;
    const char* rest = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, &rest) != SQLITE_OK) {
        Fail();
    }
    // rest points into sql itself, so tail views the caller's buffer. Blank or comment-only text
    // leaves stmt null, which Statement reports as empty().
    if (tail) *tail = sql.substr(static_cast<std::size_t>(rest - sql.data()));
    return Statement(*this, stmt);
}

void Database::Fail() const {
    throw SqlError(db_ ? sqlite3_errmsg(db_.get()) : "out of memory");
}

void Statement::BindText(int index, std::string_view value) {
    if (sqlite3_bind_text(stmt_.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        db_->Fail();
    }
}

void Statement::BindNull(int index) {
    if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) db_->Fail();
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Fail never returns, so no value is needed after it.
    db_->Fail();
}

void Statement::Reset() {
    // Clearing the bindings as well makes the next run start with every parameter NULL, not with
    // the previous values.
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
}

}  // namespace tallysim
