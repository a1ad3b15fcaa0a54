/*
 * Tests the private-file helpers. OpenPrivateDatabase must create owner-only folders and files,
 * narrow an existing file's mode, and refuse links and non-files. UserBaseFolder must pick a base
 * folder from an XDG variable or from HOME. ScopedEnv sets an environment variable for a scope
 * and, on destruction, restores its old value or unsets it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "Sqlite.h"
#include "TempDir.h"
#include "UserFolders.h"

namespace tallygate {
namespace {

namespace fs = std::filesystem;

// lstat reports on a link itself, not its target. Only the nine permission bits are kept, so the
// result compares directly with values such as 0600.
unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(OpenPrivateDatabase, MakesOwnerOnlyFoldersAndFileWhateverTheUmask) {
    const test::TempDir temp;
    const fs::path file = temp.path() / "a" / "b" / "store.db";
    // With a umask of 0, new files would be as open as requested, so the 0700 and 0600 seen below
    // must come from OpenPrivateDatabase itself. The old umask is restored straight after.
    const mode_t previous = ::umask(0);
    Database db(OpenPrivateDatabase(file));
    ::umask(previous);
    // WAL journaling makes SQLite create the "-wal" file beside the store, and its mode is checked
    // too.
    db.Execute("CREATE TABLE t (x); PRAGMA journal_mode=WAL; INSERT INTO t VALUES (1)");
    EXPECT_EQ(ModeOf(temp.path() / "a"), 0700u);
    EXPECT_EQ(ModeOf(temp.path() / "a" / "b"), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(file.string() + "-wal"), 0600u) << "the log takes the file's mode";
    // No file with ".new-" in its name may remain in the store's folder.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << "left behind: " << entry.path();
    }
}

TEST(OpenPrivateDatabase, NarrowsAFileOthersCouldRead) {
    const test::TempDir temp;
    const fs::path file = temp.path() / "store.db";
    // Creates the file with one byte, then widens it to 0644 and empties it, so the open meets an
    // existing, world-readable, empty file.
    std::ofstream(file).put('\0');
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    fs::resize_file(file, 0);
    OpenPrivateDatabase(file);
    EXPECT_EQ(ModeOf(file), 0600u);
}

// What is not this user's own regular file is refused, and left as it was.
TEST(OpenPrivateDatabase, RefusesLinksAndWhatIsNoFile) {
    const test::TempDir temp;
    const fs::path target = temp.path() / "other.db";
    // The 19 bytes written here are checked again at the end, to show the target was not written.
    std::ofstream(target) << "someone else's file";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, temp.path() / "link.db");
    fs::create_directory(temp.path() / "folder.db");
    for (const char* name : {"link.db", "folder.db"}) {
        // Both a symlink to a real file and a directory under the database's name throw
        // std::system_error.
        EXPECT_THROW(OpenPrivateDatabase(temp.path() / name), std::system_error) << name;
    }
    EXPECT_EQ(ModeOf(target), 0640u) << "the link's target is not narrowed";
    EXPECT_EQ(fs::file_size(target), 19u);
}

// Restores one environment variable when the test ends.
class ScopedEnv {
public:
    // A null value unsets the variable, and old_ stays empty when the variable was unset before.
    // name_ keeps only the pointer, so name must outlive the object, as string literals do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserBaseFolder, FollowsTheXdgRule) {
    const test::TempDir temp;
    const std::string home = temp.path().string();
    struct Case {
        const char* xdg;
        std::string expected;
    } const cases[] = {
        {"/srv/data", "/srv/data"},
        {nullptr, home + "/.local/share"},
        {"", home + "/.local/share"},
        {"relative/data", home + "/.local/share"},  // a relative value is ignored
    };
    const ScopedEnv homeEnv("HOME", home.c_str());
    // Only an absolute XDG_DATA_HOME is used. When it is unset, empty or relative, the result
    // falls back to HOME plus the given suffix.
    for (const Case& c : cases) {
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(UserBaseFolder("XDG_DATA_HOME", "/.local/share"), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(UserBaseFolder, NeverMakesAHomeThatIsNotThere) {
    const test::TempDir temp;
    const fs::path missing = temp.path() / "gone";
    const ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    // A missing, empty or relative HOME throws std::runtime_error, and the missing folder is not
    // created.
    for (const std::string& home : {missing.string(), std::string(), std::string("relative")}) {
        const ScopedEnv homeEnv("HOME", home.c_str());
        EXPECT_THROW(UserBaseFolder("XDG_CONFIG_HOME", "/.config"), std::runtime_error) << home;
    }
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace tallygate
