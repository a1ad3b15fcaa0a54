#include "SettingsStore.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include <sqlite3.h>

#include <tallygate/Error.h>

#include "Sqlite.h"
#include "ThreadContext.h"
#include "UserFolders.h"

namespace tallygate {

namespace {

constexpr std::chrono::milliseconds kBusyTimeout{10000};

// Another process holds a lock this one needs.
class Busy : public Error {
public:
    using Error::Error;
};

void RollBack(sqlite3* db) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// What names one file whatever path led to it: a store replaced under the
// same name (deleted, restored from a backup) is another store.
std::pair<dev_t, ino_t> FileIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {0, 0};
    return {info.st_dev, info.st_ino};
}

// A child process must not inherit an open connection: SQLite's locks stay
// with the parent while its bookkeeping of them would be copied into the
// child. The thread that forks closes its own first and opens it again on
// its next use.
void CloseBeforeFork() { Context().store.reset(); }

}  // namespace

std::string SettingsStore::DefaultPath() {
    if (const char* store = std::getenv("TALLYGATE_STORE"); store && *store) return store;
    try {
        return (UserBaseFolder("XDG_CONFIG_HOME", "/.config") / "OrvatelQor" / "settings.db").string();
    } catch (const std::runtime_error& e) {
        throw Error(std::string("settings store: ") + e.what());
    }
}

SettingsStore& SettingsStore::ForThisThread() {
    [[maybe_unused]] static const int registered = ::pthread_atfork(CloseBeforeFork, nullptr, nullptr);
    std::unique_ptr<SettingsStore>& store = Context().store;
    const std::string path = DefaultPath();
    if (!store || store->path_ != path || store->identity_ != FileIdentity(path)) {
        store.reset();
        store = std::make_unique<SettingsStore>(path);
    }
    return *store;
}

// SQLite's busy handler waits for most locks, but some conflicts (a mode
// switch, a read that must become a write, recovery of the log by another
// process) are reported at once. The whole piece of work then starts over,
// its open transaction rolled back, until the time limit is used up. Any
// other failure also rolls the transaction back before it is raised.
template <typename Work>
auto SettingsStore::RetryWhileBusy(Work work) {
    const Clock::time_point deadline = Clock::now() + kBusyTimeout;
    for (int attempt = 0;; ++attempt) {
        try {
            return work();
        } catch (const Busy&) {
            RollBack(db_);
            if (Clock::now() >= deadline) throw;
        } catch (...) {
            RollBack(db_);
            throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << std::min(attempt, 5)));
    }
}

SettingsStore::SettingsStore(const std::string& path) : path_(path) {
    try {
        db_ = OpenPrivateDatabase(path_, SQLITE_OPEN_NOMUTEX).release();
    } catch (const std::exception& e) {
        throw Error(std::string("settings store ") + e.what());
    }
    identity_ = FileIdentity(path_);
    sqlite3_busy_timeout(db_, static_cast<int>(kBusyTimeout.count()));
    // In WAL mode this still never corrupts the store; only a power cut may
    // lose the very last write.
    Execute("PRAGMA synchronous=NORMAL");
    RetryWhileBusy([this] { Prepare(); });
}

SettingsStore::~SettingsStore() { sqlite3_close(db_); }

void SettingsStore::StatementCloser::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

// WAL mode (kept in the file) and the table are made once, by whichever
// process comes first; the others only find them there. Switching the mode
// needs the whole file to itself, so it is not asked for when already set.
void SettingsStore::Prepare() {
    bool inWal = false;
    {
        const Statement mode = Compile("PRAGMA journal_mode", {});
        inWal = Step(mode.get()) == SQLITE_ROW &&
                std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0))) == "wal";
    }
    if (!inWal) Execute("PRAGMA journal_mode=WAL");
    bool hasTable = false;
    {
        const Statement table = Compile("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'", {});
        hasTable = Step(table.get()) == SQLITE_ROW;
    }
    if (hasTable) return;
    Execute("BEGIN IMMEDIATE");
    Execute("CREATE TABLE IF NOT EXISTS settings ("
            " app TEXT NOT NULL, section TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
            " PRIMARY KEY (app, section, key)) WITHOUT ROWID");
    Execute("COMMIT");
}

void SettingsStore::Execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
}

int SettingsStore::Step(sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE) Fail();
    return result;
}

void SettingsStore::Fail() const {
    const std::string what = "settings store " + path_ + ": " + sqlite3_errmsg(db_);
    if ((sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_BUSY) throw Busy(what);
    throw Error(what);
}

SettingsStore::Statement SettingsStore::Compile(const char* sql, std::initializer_list<std::string_view> texts) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK) Fail();
    Statement statement(raw);
    int index = 0;
    for (std::string_view text : texts) {
        sqlite3_bind_text(raw, ++index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    return statement;
}

std::optional<std::string> SettingsStore::Read(std::string_view app, std::string_view section, std::string_view key) {
    return RetryWhileBusy([&]() -> std::optional<std::string> {
        const Statement statement =
            Compile("SELECT value FROM settings WHERE app = ?1 AND section = ?2 AND key = ?3", {app, section, key});
        if (Step(statement.get()) != SQLITE_ROW) return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
    });
}

void SettingsStore::Write(std::string_view app, std::string_view section, std::string_view key,
                          std::string_view value) {
    WriteBatch(app, section, {{std::string(key), std::string(value)}});
}

void SettingsStore::WriteBatch(std::string_view app, std::string_view section, const KeyValues& values) {
    RetryWhileBusy([&] {
        // Taking the write lock at the start means a transaction never has
        // to turn a read into a write half-way, which SQLite cannot wait for.
        Execute("BEGIN IMMEDIATE");
        for (const auto& [key, value] : values) {
            const Statement statement = Compile(
                "INSERT INTO settings (app, section, key, value) VALUES (?1, ?2, ?3, ?4)"
                " ON CONFLICT (app, section, key) DO UPDATE SET value = excluded.value",
                {app, section, key, value});
            Step(statement.get());
        }
        Execute("COMMIT");
    });
}

}  // namespace tallygate
