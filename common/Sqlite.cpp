#include "Sqlite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace tallygate {

namespace {
// Writers of the same file (two pushes to one account set, two tools adding
// to one history) wait for each other instead of failing at once with
// "database is locked".
constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void FailOn(const std::filesystem::path& path, int error) {
    throw std::system_error(error, std::generic_category(), path.string());
}

void CreatePrivateFolders(const std::filesystem::path& folder) {
    std::error_code ignored;
    if (folder.empty() || std::filesystem::is_directory(folder, ignored)) return;
    CreatePrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // Whatever the umask took away, the owner needs all of it.
        if (::chmod(folder.c_str(), 0700) != 0) FailOn(folder, errno);
    } else if (errno != EEXIST) {
        FailOn(folder, errno);
    }
}

// The file appears under its name already private: made under a passing
// name that no one else opens, then moved where it belongs unless another
// thread or process got there first.
void CreatePrivateFile(const std::filesystem::path& file) {
    std::string passing = file.string() + ".new-XXXXXX";
    const int fd = ::mkostemp(passing.data(), O_CLOEXEC);
    if (fd < 0) FailOn(file.parent_path(), errno);
    ::close(fd);
    const int moved = ::renameat2(AT_FDCWD, passing.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (moved != 0) ::unlink(passing.c_str());
    if (moved != 0 && moved != EEXIST) FailOn(file, moved);
}

// An existing file is used only when it is this user's own regular file;
// one that others could read is narrowed by name, without opening it.
void NarrowExistingFile(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) FailOn(file, errno);
    if (S_ISLNK(info.st_mode)) FailOn(file, ELOOP);
    if (!S_ISREG(info.st_mode)) FailOn(file, EINVAL);
    if (info.st_uid != ::geteuid()) FailOn(file, EPERM);
    if ((info.st_mode & 0777) != 0600 && ::chmod(file.c_str(), 0600) != 0) FailOn(file, errno);
}

}  // namespace

Connection OpenPrivateDatabase(const std::filesystem::path& file, int flags) {
    CreatePrivateFolders(file.parent_path());
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        if (errno != ENOENT) FailOn(file, errno);
        CreatePrivateFile(file);
    }
    NarrowExistingFile(file);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | flags, nullptr);
    Connection db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) {
        throw SqlError(file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"), rc & 0xff);
    }
    return db;
}

Database::Database(Connection opened) : db_(std::move(opened)) { sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs); }

Database::Database(const std::filesystem::path& file, int flags) : db_(nullptr, sqlite3_close_v2) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) Fail();
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
}

void Database::Execute(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
}

void Database::WriteTransaction(const std::function<void()>& work) {
    Execute("BEGIN IMMEDIATE");
    try {
        work();
        Execute("COMMIT");
    } catch (...) {
        // A connection that lives on must not stay inside a broken write.
        if (!sqlite3_get_autocommit(db_.get())) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

Statement Database::Prepare(std::string_view sql, std::string_view* tail) {
    sqlite3_stmt* stmt = nullptr;
    const char* rest = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, &rest) != SQLITE_OK) {
        Fail();
    }
    if (tail) *tail = sql.substr(static_cast<std::size_t>(rest - sql.data()));
    return Statement(*this, stmt);
}

void Database::Fail() const {
    if (!db_) throw SqlError("out of memory", SQLITE_NOMEM);
    throw SqlError(sqlite3_errmsg(db_.get()), sqlite3_errcode(db_.get()) & 0xff);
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

void Statement::BindInt64(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) db_->Fail();
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_->Fail();
}

void Statement::Reset() {
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

std::string Statement::ColumnText(int column) const {
    const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt_.get(), column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column))) : std::string();
}

std::int64_t Statement::ColumnInt64(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
}

}  // namespace tallygate
