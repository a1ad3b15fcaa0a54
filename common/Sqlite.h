#pragma once
// A thin owner of SQLite connections and statements: every failure becomes a
// SqlError carrying the database's own message (the simulator hands it back
// as the error text of an action, the tool shows it beside its history).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace tallygate {

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement;

class Database {
public:
    // flags are sqlite3_open_v2 flags (SQLITE_OPEN_READONLY, ...).
    Database(const std::filesystem::path& file, int flags);
    // Statements point back at their connection, so it never moves.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return db_.get(); }
    // Runs one or more statements that take no parameters and return no rows.
    void Execute(const char* sql);
    // Runs work in one write transaction, taken at the start so it never
    // has to turn a read into a write half-way (which a busy wait cannot
    // resolve): all of it is kept, or, when work throws, none of it.
    void WriteTransaction(const std::function<void()>& work);
    // Compiles the first statement of sql; the uncompiled rest goes to tail.
    Statement Prepare(std::string_view sql, std::string_view* tail = nullptr);
    [[noreturn]] void Fail() const;

private:
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db_;
};

class Statement {
public:
    Statement(const Database& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt, sqlite3_finalize) {}

    // False for text that holds no statement (blank or only comments).
    bool empty() const { return !stmt_; }
    sqlite3_stmt* handle() const { return stmt_.get(); }
    void BindText(int index, std::string_view value);
    void BindNull(int index);
    void BindInt64(int index, std::int64_t value);
    // True while a row is available; throws on errors.
    bool Step();
    void Reset();
    // The current row's column, bytes as stored (NULL reads as empty).
    std::string ColumnText(int column) const;
    std::int64_t ColumnInt64(int column) const;

private:
    const Database* db_;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt_;
};

// Readies the file of a database that only its owner may read: the missing
// folders above it are made owner-only (0700), the file is made with mode
// 0600 before anything is written to it, and an existing file that others
// could read is narrowed. SQLite gives the journal and log files beside it
// the mode of the database file. Throws std::system_error naming the path.
void PreparePrivateFile(const std::filesystem::path& file);

// "name" with inner quotes doubled: the only form in which a name that came
// from outside reaches SQL text.
std::string QuoteIdentifier(std::string_view name);

}  // namespace tallygate
