#pragma once
// A thin owner of SQLite connections and statements: every failure becomes a
// SqlError carrying the database's own message, which the simulator hands
// back to the caller as the error text of the action.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace tallysim {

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
    // True while a row is available; throws on errors.
    bool Step();
    void Reset();

private:
    const Database* db_;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt_;
};

// "name" with inner quotes doubled: the only form in which a name that came
// from outside reaches SQL text.
std::string QuoteIdentifier(std::string_view name);

}  // namespace tallysim
