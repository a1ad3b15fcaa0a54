/*
 * Serves the rows of one read-only SQLite query as records, one current row at a time. It works on
 * a caller's connection, or opens a file read-only and owns that connection; both public
 * constructors delegate to one that prepares the statement, checks it and steps to the first row.
 * MoveNext steps forward, and MoveFirst resets the statement and steps again unless the source
 * still stands on the first row. Values keep SQLite's storage class: integer, double, null, blob
 * bytes or text.
 */
#include <tallygate/SqliteRecordSource.h>

#include <string>

#include <sqlite3.h>

#include <tallygate/Error.h>

#include "ThreadContext.h"

namespace tallygate {

namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw Error("SQLite record source: " + what + ": " + sqlite3_errmsg(db));
}

sqlite3* OpenReadOnly(const std::filesystem::path& dbFile) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails; its message is taken
        // before the connection is closed.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw Error("SQLite record source: cannot open " + dbFile.string() + " read-only: " + message);
    }
    return db;
}

Variant ColumnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        // Integers are read as 64-bit values, so large ones are kept whole.
        case SQLITE_INTEGER: return Variant(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: return Variant(sqlite3_column_double(statement, column));
        case SQLITE_NULL: return Variant(Null);
        case SQLITE_BLOB: {
            // Bytes are asked for after the pointer, as SQLite wants.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
            return Variant(std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
        }
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // The length comes from sqlite3_column_bytes, so text with embedded zero bytes is kept
            // whole.
            return Variant(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
        }
    }
}

}  // namespace

void SqliteRecordSource::CloseDb::operator()(sqlite3* db) const { sqlite3_close(db); }
void SqliteRecordSource::Finalize::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

// A borrowed connection: with no owned one, the caller keeps it open and closes it.
SqliteRecordSource::SqliteRecordSource(sqlite3* db, std::string_view sSelect)
    : SqliteRecordSource(db, nullptr, sSelect) {}

SqliteRecordSource::SqliteRecordSource(const std::filesystem::path& dbFile, std::string_view sSelect)
    : SqliteRecordSource(nullptr, std::unique_ptr<sqlite3, CloseDb>(OpenReadOnly(dbFile)), sSelect) {}

SqliteRecordSource::SqliteRecordSource(sqlite3* db, std::unique_ptr<sqlite3, CloseDb> ownedDb,
                                       std::string_view sSelect)
    : db_(ownedDb ? ownedDb.get() : db), ownedDb_(std::move(ownedDb)) {
    EnsureStarted();
    if (!db_) throw Error("SQLite record source: no database connection given");
    sqlite3_stmt* statement = nullptr;
    // The size is passed, so sSelect needs no terminator. Only the first statement of the text is
    // prepared.
    if (sqlite3_prepare_v2(db_, sSelect.data(), static_cast<int>(sSelect.size()), &statement, nullptr) != SQLITE_OK) {
        Fail(db_, "cannot prepare the query");
    }
    // Preparing text that holds no SQL succeeds with a null statement; the check below refuses
    // that.
    statement_.reset(statement);
    // A source feeds rows to push; a statement that writes or returns no
    // columns is a mistake of the caller, not a query.
    if (!statement_ || !sqlite3_stmt_readonly(statement) || sqlite3_column_count(statement) == 0) {
        throw Error("SQLite record source: not a query that reads rows: " + std::string(sSelect));
    }
    // The constructor leaves the source on the first row, or at EOF for an empty result.
    Step();
    onFirst_ = true;
}

SqliteRecordSource::~SqliteRecordSource() = default;

void SqliteRecordSource::MoveFirst() {
    if (onFirst_) return;
    // The statement is reset and stepped again, so a re-read sees the database as it is now.
    sqlite3_reset(statement_.get());
    Step();
    onFirst_ = true;
}

bool SqliteRecordSource::Eof() const { return eof_; }

std::vector<RecordSource::Field> SqliteRecordSource::fields() const {
    if (eof_) throw Error("SQLite record source: no current record (EOF)");
    // Column names and values are asked for on each call, from the row the statement currently
    // stands on.
    const int columns = sqlite3_column_count(statement_.get());
    std::vector<Field> record;
    record.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column) {
        const char* name = sqlite3_column_name(statement_.get(), column);
        if (!name) Fail(db_, "cannot read the column names");
        record.push_back({name, ColumnValue(statement_.get(), column)});
    }
    return record;
}

void SqliteRecordSource::MoveNext() {
    if (eof_) throw Error("SQLite record source: cannot move past the last record (EOF)");
    onFirst_ = false;
    Step();
}

// A failed step (a constraint, a function error, a busy database) ends the
// position at EOF and is raised, so no reader mistakes it for the end.
void SqliteRecordSource::Step() {
    const int rc = sqlite3_step(statement_.get());
    eof_ = rc != SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(db_, "reading the next record failed");
}

}  // namespace tallygate
