#pragma once
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tallygate {

// The per-user settings store: text values addressed by application, section
// and key, in an SQLite file that only its owner can read. Several processes
// of the user may read and write it at once.
class SettingsStore {
public:
    // The file named by TALLYGATE_STORE, else $XDG_CONFIG_HOME/OrvatelQor/settings.db.
    static std::string DefaultPath();

    explicit SettingsStore(const std::string& path = DefaultPath());
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::optional<std::string> Read(std::string_view app, std::string_view section, std::string_view key);
    void Write(std::string_view app, std::string_view section, std::string_view key, std::string_view value);

private:
    struct StatementCloser {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

    Statement Prepare(const char* sql, std::initializer_list<std::string_view> texts);
    void Execute(const char* sql);
    [[noreturn]] void Fail(const std::string& what) const;

    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace tallygate
