#pragma once
#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tallygate {

// The per-user settings store: text values addressed by application, section
// and key, in an SQLite file that only its owner can read. Any number of
// processes of the user may open, create, read and write it at once: what
// SQLite reports as busy is tried again until the store's time limit.
class SettingsStore {
public:
    using KeyValues = std::vector<std::pair<std::string, std::string>>;

    // The file named by TALLYGATE_STORE, else $XDG_CONFIG_HOME/OrvatelQor/settings.db.
    static std::string DefaultPath();

    // The calling thread's connection to the store DefaultPath() names, kept
    // open from call to call and opened again when that path, or the file
    // behind it, changed.
    static SettingsStore& ForThisThread();

    explicit SettingsStore(const std::string& path = DefaultPath());
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::optional<std::string> Read(std::string_view app, std::string_view section, std::string_view key);
    void Write(std::string_view app, std::string_view section, std::string_view key, std::string_view value);
    // Writes every pair in one transaction: all of them, or, when anything
    // fails, none of them.
    void WriteBatch(std::string_view app, std::string_view section, const KeyValues& values);

private:
    struct StatementCloser {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;
    using Clock = std::chrono::steady_clock;

    void Prepare();
    Statement Compile(const char* sql, std::initializer_list<std::string_view> texts);
    int Step(sqlite3_stmt* statement);
    void Execute(const char* sql);
    template <typename Work>
    auto RetryWhileBusy(Work work);
    [[noreturn]] void Fail() const;

    std::string path_;
    std::pair<dev_t, ino_t> identity_;
    sqlite3* db_ = nullptr;
};

}  // namespace tallygate
