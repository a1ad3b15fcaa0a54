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
    // code is SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, ...)
    // when SQLite failed, SQLITE_ERROR for a refusal of our own.
    explicit SqlError(const std::string& what, int code = SQLITE_ERROR) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class Statement;

// An open SQLite connection, closed with sqlite3_close_v2.
using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

class Database {
public:
    // flags are sqlite3_open_v2 flags (SQLITE_OPEN_READONLY, ...).
    Database(const std::filesystem::path& file, int flags);
    // Takes over a connection opened elsewhere (OpenPrivateDatabase).
    explicit Database(Connection opened);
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
    Connection db_;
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

// Opens, creating it when missing, a database file that only its owner may
// read. The missing folders above it are made owner-only (0700). A new file
// is made with mode 0600 under a passing name and moved into place, so it is
// private before anyone can open it; an existing one must be a regular file
// of this user (a link is refused, never followed) and is narrowed to 0600
// when others could read it. No descriptor of the file is ever opened here
// beside SQLite's own: closing one would drop the locks SQLite holds on it
// for the process's other connections. SQLite gives the journal and log
// files the mode of the database file. flags are added to
// SQLITE_OPEN_READWRITE. Throws std::system_error naming the path for the
// file checks, SqlError when SQLite cannot open it.
Connection OpenPrivateDatabase(const std::filesystem::path& file, int flags = 0);

// "name" with inner quotes doubled: the only form in which a name that came
// from outside reaches SQL text.
std::string QuoteIdentifier(std::string_view name);

}  // namespace tallygate
