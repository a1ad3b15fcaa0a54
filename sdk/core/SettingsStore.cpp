#include "SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <sqlite3.h>

#include <tallygate/Error.h>

namespace tallygate {

namespace {

constexpr int kBusyTimeoutMs = 10000;

std::string ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw Error("settings store: neither XDG_CONFIG_HOME nor HOME is set");
    return std::string(home) + "/.config";
}

// Creates the missing folders owner-only, then the file with mode 0600, and
// narrows an existing file that others could read.
void PrepareFile(const std::string& path) {
    const std::filesystem::path file(path);
    if (file.has_parent_path() && !std::filesystem::exists(file.parent_path())) {
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw Error("settings store " + path + ": " + std::strerror(errno));
    const int changed = ::fchmod(fd, 0600);
    ::close(fd);
    if (changed != 0) throw Error("settings store " + path + ": " + std::strerror(errno));
}

}  // namespace

std::string SettingsStore::DefaultPath() {
    if (const char* store = std::getenv("TALLYGATE_STORE"); store && *store) return store;
    return ConfigHome() + "/OrvatelQor/settings.db";
}

SettingsStore::SettingsStore(const std::string& path) : path_(path) {
    PrepareFile(path_);
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        throw Error("settings store " + path_ + ": " + message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    Execute("PRAGMA journal_mode=WAL");
    // In WAL mode this still never corrupts the store; only a power cut may
    // lose the very last write.
    Execute("PRAGMA synchronous=NORMAL");
    Execute("CREATE TABLE IF NOT EXISTS settings ("
            " app TEXT NOT NULL, section TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
            " PRIMARY KEY (app, section, key)) WITHOUT ROWID");
}

SettingsStore::~SettingsStore() { sqlite3_close(db_); }

void SettingsStore::StatementCloser::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

void SettingsStore::Execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db_));
}

void SettingsStore::Fail(const std::string& what) const { throw Error("settings store " + path_ + ": " + what); }

SettingsStore::Statement SettingsStore::Prepare(const char* sql, std::initializer_list<std::string_view> texts) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db_));
    Statement statement(raw);
    int index = 0;
    for (std::string_view text : texts) {
        sqlite3_bind_text(raw, ++index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    return statement;
}

std::optional<std::string> SettingsStore::Read(std::string_view app, std::string_view section, std::string_view key) {
    Statement statement =
        Prepare("SELECT value FROM settings WHERE app = ?1 AND section = ?2 AND key = ?3", {app, section, key});
    switch (sqlite3_step(statement.get())) {
        case SQLITE_ROW: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
            return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
        }
        case SQLITE_DONE: return std::nullopt;
        default: Fail(sqlite3_errmsg(db_));
    }
}

void SettingsStore::Write(std::string_view app, std::string_view section, std::string_view key,
                          std::string_view value) {
    Statement statement = Prepare(
        "INSERT INTO settings (app, section, key, value) VALUES (?1, ?2, ?3, ?4)"
        " ON CONFLICT (app, section, key) DO UPDATE SET value = excluded.value",
        {app, section, key, value});
    if (sqlite3_step(statement.get()) != SQLITE_DONE) Fail(sqlite3_errmsg(db_));
}

}  // namespace tallygate
