/*
 * Checks the per-thread settings pair and the SQLite store behind it: CData's defaults, its router
 * address and its copy operations, then LoadSettings and SaveSettings, which move the stored keys
 * between the store and the calling thread's saved and working CData. It also checks the
 * SettingsStore rules on file modes, locks, connections and transactions. Tests write raw text
 * with WriteSetting and read it back through LoadSettings, SavedSettings and WorkingSettings, so
 * they check how stored text is parsed as well as what is written. Two tests fork processes to see
 * file locks and concurrent writers from outside.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <tallygate/CComm.h>
#include <tallygate/Error.h>

#include "CData.h"
#include "CommaDecimalLocale.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "ThreadContext.h"

namespace tallygate {
namespace {

TEST(CData, StartsFromItsClearValues) {
    const CData data;
    // A fresh CData routes through eWAN, and only the API address and port start filled in;
    // DBServerIP is empty here although the loader later gives it 127.0.0.1.
    EXPECT_EQ(data.Channel, eWAN);
    EXPECT_EQ(data.APISvrIP, "127.0.0.1");
    EXPECT_EQ(data.APISvrPort, "10001");
    for (const std::string* text : {&data.eid, &data.client_id, &data.client_secret, &data.auth_token, &data.netid,
                                    &data.DBServerIP, &data.AccountDB, &data.PostAndReturn, &data.PostDesc,
                                    &data.SSHServerIP}) {
        EXPECT_EQ(*text, "");
    }
    for (bool flag : {data.isencrypt, data.async, data.Encode, data.NoValNoField, data.ForGetEg}) EXPECT_FALSE(flag);
}

TEST(CData, RouterUrlFollowsTheChannel) {
    struct Case {
        int channel;
        const char* server;
        const char* apiIp;
        const char* apiPort;
        const char* url;
    } const cases[] = {
        {0, "host", "127.0.0.1", "10001", ""},
        {3, "host", "127.0.0.1", "10001", ""},
        {-1, "host", "127.0.0.1", "10001", ""},
        {2, "", "", "", "http:///Qoropenapi/router/"},
        {2, "10.1.2.3", "", "", "http://10.1.2.3/Qoropenapi/router/"},
        {2, "HTTPS://cloud.example/", "", "", "HTTPS://cloud.example//Qoropenapi/router/"},
        {2, "httpfoo", "", "", "httpfoo/Qoropenapi/router/"},
        {2, "ftp://host", "", "", "http://ftp://host/Qoropenapi/router/"},
        {1, "", "127.0.0.1", "10001", "http://127.0.0.1:10001/Webapi/Router"},
        {1, "", "Http://api.local", "8080", "Http://api.local:8080/Webapi/Router"},
        {1, "", "api.local", "", "http://api.local:/Webapi/Router"},
    };
    for (const Case& c : cases) {
        CData data;
        // The cast lets the out-of-range numbers 3 and -1 reach RouterUrl as a channel.
        data.Channel = static_cast<ChannelType>(c.channel);
        data.SSHServerIP = c.server;
        data.APISvrIP = c.apiIp;
        data.APISvrPort = c.apiPort;
        EXPECT_EQ(data.RouterUrl(), c.url) << c.channel << " " << c.server << " " << c.apiIp;
    }
}

TEST(CData, CloneIsIndependentAndPasteKeepsIdentity) {
    CData original;
    original.PostAndReturn = "last call";
    original.PostDesc = "a=1";
    original.SSHServerIP = "server";
    original.netid = "net";
    // Clone gives a separate object, so changing the copy leaves the original's text alone.
    CData copy = original.Clone();
    copy.PostAndReturn = "changed";
    EXPECT_EQ(original.PostAndReturn, "last call");

    CData& working = WorkingSettings();
    const CData* identity = &working;
    copy.Channel = eLAN;
    // Paste copies the values into the existing working object instead of replacing it, so
    // references taken earlier from WorkingSettings stay valid.
    working.Paste(copy);
    EXPECT_EQ(&WorkingSettings(), identity);
    EXPECT_EQ(WorkingSettings().PostAndReturn, "changed");
    EXPECT_EQ(WorkingSettings().PostDesc, "a=1");
    EXPECT_EQ(WorkingSettings().SSHServerIP, "server");
    EXPECT_EQ(WorkingSettings().RouterUrl(), "http://127.0.0.1:10001/Webapi/Router");
}

TEST(Settings, AnEmptyStoreLoadsTheDefaults) {
    // Values set before the load must not survive it: netid and SSHServerIP are not read from the
    // store, so the loader clears them.
    WorkingSettings().netid = "left over";
    WorkingSettings().SSHServerIP = "left over";
    LoadSettings();
    const CData& saved = SavedSettings();
    EXPECT_EQ(saved.Channel, eWAN);
    EXPECT_EQ(saved.DBServerIP, "127.0.0.1");
    EXPECT_EQ(saved.APISvrIP, "127.0.0.1");
    EXPECT_EQ(saved.APISvrPort, "10001");
    EXPECT_EQ(saved.AccountDB, "");
    EXPECT_FALSE(saved.Encode);
    EXPECT_EQ(WorkingSettings().DBServerIP, "127.0.0.1");
    EXPECT_EQ(WorkingSettings().netid, "");
    EXPECT_EQ(WorkingSettings().SSHServerIP, "");
}

TEST(Settings, SaveAndLoadRoundTripEveryKey) {
    CData& saved = SavedSettings();
    saved.Channel = eLAN;
    saved.DBServerIP = "db.local";
    saved.AccountDB = "账套一";
    saved.APISvrIP = "api.local";
    saved.APISvrPort = "8080";
    saved.async = true;
    saved.eid = "100001";
    saved.client_id = "cid";
    saved.client_secret = "secret";
    saved.auth_token = "token";
    saved.isencrypt = true;
    saved.Encode = true;
    // netid is set only to show that it is not written: after the load it reads empty.
    saved.netid = "never stored";
    SaveSettings();
    // The expected values are copied first because LoadSettings overwrites the saved object as
    // well as the working one.
    const CData expected = saved.Clone();

    LoadSettings();
    const CData& loaded = WorkingSettings();
    EXPECT_EQ(loaded.Channel, expected.Channel);
    EXPECT_EQ(loaded.DBServerIP, expected.DBServerIP);
    EXPECT_EQ(loaded.AccountDB, expected.AccountDB);
    EXPECT_EQ(loaded.APISvrIP, expected.APISvrIP);
    EXPECT_EQ(loaded.APISvrPort, expected.APISvrPort);
    EXPECT_EQ(loaded.eid, expected.eid);
    EXPECT_EQ(loaded.client_id, expected.client_id);
    EXPECT_EQ(loaded.client_secret, expected.client_secret);
    EXPECT_EQ(loaded.auth_token, expected.auth_token);
    EXPECT_TRUE(loaded.async && loaded.isencrypt && loaded.Encode);
    EXPECT_EQ(loaded.netid, "");
    // Switches are stored as the text True, not as a number.
    EXPECT_EQ(ReadSetting("Encode"), "True");
    EXPECT_EQ(ReadSetting("client_secret"), "secret");
}

TEST(Settings, SwitchesReadTrueOrAnyNonZeroNumber) {
    // A switch is on for True in any letter case, or for text that reads completely as a nonzero
    // decimal number after trimming spaces; hex forms, inf, trailing letters, yes and the empty
    // text all turn it off.
    const std::pair<const char*, bool> cases[] = {
        {"True", true}, {"tRUE", true}, {"1", true},   {"-1", true},   {"2.5", true}, {" 1 ", true},
        {"0", false},   {"False", false}, {"", false}, {"yes", false}, {"0.0", false}, {"Truex", false},
        {"0x1", false}, {"0X1F", false},  {"inf", false}, {"1x", false},
    };
    for (const auto& [stored, on] : cases) {
        // All three switch keys get the same text, so one load checks the parser for each of them.
        WriteSetting("Encode", stored);
        WriteSetting("async", stored);
        WriteSetting("isencrypt", stored);
        LoadSettings();
        EXPECT_EQ(SavedSettings().Encode, on) << stored;
        EXPECT_EQ(SavedSettings().async, on) << stored;
        EXPECT_EQ(SavedSettings().isencrypt, on) << stored;
    }
}

TEST(Settings, StoredNumbersReadTheSameInACommaDecimalLocale) {
    const test::CommaDecimalLocale german;
    WriteSetting("Encode", "2.5");
    WriteSetting("async", "0,5");
    // The text " 1.0 " still reads as 1, eLAN: spaces are trimmed and a whole-valued decimal is
    // accepted.
    WriteSetting("Channel", " 1.0 ");
    LoadSettings();
    EXPECT_TRUE(SavedSettings().Encode);
    EXPECT_FALSE(SavedSettings().async) << "a comma is no decimal separator";
    EXPECT_EQ(SavedSettings().Channel, eLAN);
    // With a comma the channel is no number at all, which the loader reports by raising, whereas a
    // switch in the same state just reads false.
    WriteSetting("Channel", "1,0");
    EXPECT_THROW(LoadSettings(), Error);
}

TEST(Settings, StoredChannelPicksTheRoute) {
    WriteSetting("Channel", "1");
    LoadSettings();
    EXPECT_EQ(WorkingSettings().Channel, eLAN);
    WriteSetting("Channel", "0");
    LoadSettings();
    // Channel 0 is eSDK, one of the channels that have no router address.
    EXPECT_EQ(WorkingSettings().Channel, eSDK);
    EXPECT_EQ(WorkingSettings().RouterUrl(), "");
}

TEST(Settings, AChannelThatIsNoNumberStopsTheLoader) {
    WriteSetting("AccountDB", "stored");
    WorkingSettings().AccountDB = "working before";
    // Covers text that is no number, the empty text, a value larger than a 32-bit int, hex,
    // trailing letters and nan.
    for (const char* bad : {"abc", "", "99999999999", "0x1", "1x", "nan"}) {
        WriteSetting("Channel", bad);
        EXPECT_THROW(LoadSettings(), Error) << bad;
        // A failed load leaves the saved object reset rather than holding the stored AccountDB,
        // while the working object keeps what it had.
        EXPECT_EQ(SavedSettings().AccountDB, "") << "saved settings keep their cleared values";
        EXPECT_EQ(WorkingSettings().AccountDB, "working before");
    }
    // Leaves a channel the loader accepts, so the store does not keep a value that makes the next
    // load raise.
    WriteSetting("Channel", "2");
}

TEST(Settings, TheFirstLibraryObjectOfAThreadRaisesALoaderError) {
    WriteSetting("Channel", "two");
    // The first CComm on this thread runs the loader, and the loader's error comes out of the
    // constructor.
    EXPECT_THROW(CComm(), Error);
    WriteSetting("Channel", "1");
    // After that failure the next CComm loads again, this time reading channel 1.
    EXPECT_NO_THROW(CComm());
    EXPECT_EQ(WorkingSettings().Channel, eLAN);
}

TEST(Settings, EachThreadHasItsOwnPair) {
    WriteSetting("AccountDB", "from store");
    // EnsureStarted runs the loader for the calling thread; the main thread's change after it must
    // stay invisible to the workers.
    EnsureStarted();
    WorkingSettings().AccountDB = "main";
    auto worker = [](const char* db, std::string* seen) {
        EnsureStarted();
        EXPECT_EQ(WorkingSettings().AccountDB, "from store") << "each thread runs the loader";
        WorkingSettings().AccountDB = db;
        // The pause keeps both workers alive at once, so a pair shared between threads would show
        // the other worker's value.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        *seen = WorkingSettings().AccountDB;
    };
    std::string first, second;
    std::thread a(worker, "A", &first), b(worker, "B", &second);
    a.join();
    b.join();
    EXPECT_EQ(first, "A");
    EXPECT_EQ(second, "B");
    EXPECT_EQ(WorkingSettings().AccountDB, "main");
}

TEST(SettingsStore, OnlyTheOwnerCanReadIt) {
    const std::string path = SettingsStore::DefaultPath();
    WriteSetting("client_secret", "secret");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits are compared; a write must leave the file readable and writable by
    // its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ::chmod(path.c_str(), 0644);
    SettingsStore another(path);
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a store that others could read is narrowed when opened";
}

// Whether another process could take the store for writing: false while a
// connection of this process holds its shared lock on the file.
bool AnotherProcessCouldWrite(const std::string& path) {
    // A child process is needed because fcntl F_GETLK does not report locks the calling process
    // holds itself, and a descriptor opened and closed in this process would drop its locks. The
    // child exits 1 for no conflicting lock, 0 for a lock in the range and 2 when open or fcntl
    // failed.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0x40000002;  // the shared-lock bytes of an SQLite file
        probe.l_len = 510;
        ::_exit(fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 ? (probe.l_type == F_UNLCK ? 1 : 0) : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit code 2 fails the test instead of being read as an answer.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// On Linux closing any descriptor of a file drops every lock the process
// holds on it, so nothing but SQLite may open the store while a connection
// of the process is reading or writing.
TEST(SettingsStore, OtherThreadsLeaveAReadersLockInPlace) {
    // The write makes sure the store file and its settings table exist before the raw reader opens
    // it.
    WriteSetting("k", "v");
    const std::string path = SettingsStore::DefaultPath();
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The open transaction with a read keeps SQLite's shared lock held until COMMIT.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM settings", nullptr, nullptr, nullptr), SQLITE_OK);
    // The probe must see the lock before the library is used, so a later false result carries
    // meaning.
    ASSERT_FALSE(AnotherProcessCouldWrite(path));
    // The thread reads, writes and opens a second SettingsStore; any plain open and close of the
    // file by this process during that work would release the reader's lock.
    std::thread([] {
        ReadSetting("k");
        WriteSetting("k", "w");
        SettingsStore another(SettingsStore::DefaultPath());
    }).join();
    EXPECT_FALSE(AnotherProcessCouldWrite(path)) << "the reader's lock was dropped";
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
}

TEST(SettingsStore, AThreadKeepsOneConnectionAndFollowsTheFile) {
    // Counts this process's open descriptors through /proc, which only Linux provides.
    const auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    WriteSetting("k", "1");
    const auto before = descriptors();
    for (int i = 0; i < 50; ++i) {
        WriteSetting("k", std::to_string(i));
        ASSERT_EQ(ReadSetting("k"), std::to_string(i));
    }
    // Fifty write and read pairs leave no extra descriptors, so the thread reuses one connection
    // rather than opening one per call.
    EXPECT_EQ(descriptors(), before);
    // A store replaced under the same name is the one read from then on.
    const std::string path = SettingsStore::DefaultPath();
    // Removing the file with its WAL and shared-memory companions gives the next read an empty
    // store; getting the default shows the library reopened by name instead of reading the deleted
    // file through its old connection.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    EXPECT_EQ(ReadSetting("k", "absent"), "absent");
    WriteSetting("k", "new");
    // A fresh store opened on the path sees the write, so it went to the new file.
    EXPECT_EQ(SettingsStore(path).Read(kStoreApp, kStoreSection, "k"), "new");
}

TEST(SettingsStore, NewFoldersAreOwnerOnly) {
    // The folder lies two levels below the TALLYGATE_STORE path, so the store must create both
    // levels; only the innermost one's mode is checked.
    const std::string folder = std::string(std::getenv("TALLYGATE_STORE")) + ".d/nested";
    SettingsStore store(folder + "/settings.db");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A store whose table refuses one key, the way a full disk or a broken file
// would fail a write half-way through.
void RefuseKey(const std::string& key) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(SettingsStore::DefaultPath().c_str(), &db), SQLITE_OK);
    // The trigger aborts any insert of the given key, so writing that key fails with an SQLite
    // error inside whatever transaction is open.
    const std::string trigger = "CREATE TRIGGER refuse_" + key + " BEFORE INSERT ON settings WHEN NEW.key = '" + key +
                                "' BEGIN SELECT RAISE(ABORT, 'refused'); END";
    EXPECT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(SettingsStore, AFailingBatchLeavesTheStoreUnchanged) {
    WriteSetting("first", "old");
    RefuseKey("refused");
    SettingsStore store;
    // The refused key comes third, after two writes that would succeed on their own.
    EXPECT_THROW(store.WriteBatch(kStoreApp, kStoreSection, {{"first", "new"}, {"second", "new"}, {"refused", "x"}}),
                 Error);
    // Both earlier writes are undone, which shows the batch runs as one transaction.
    EXPECT_EQ(ReadSetting("first"), "old");
    EXPECT_EQ(ReadSetting("second", "absent"), "absent");
    // The trigger is still in place, yet a batch without the refused key commits.
    store.WriteBatch(kStoreApp, kStoreSection, {{"first", "new"}, {"second", "new"}});
    EXPECT_EQ(ReadSetting("first"), "new");
    EXPECT_EQ(ReadSetting("second"), "new");
}

TEST(Settings, SaveWritesAllTwelveKeysOrNone) {
    SavedSettings().Channel = eWAN;
    SavedSettings().AccountDB = "before";
    SaveSettings();
    RefuseKey("Encode");  // the last of the twelve
    SavedSettings().AccountDB = "after";
    SavedSettings().Channel = eLAN;
    // Encode is refused after AccountDB and Channel were already written in the same save.
    EXPECT_THROW(SaveSettings(), Error);
    EXPECT_EQ(ReadSetting("AccountDB"), "before");
    // Channel reads 2, the stored form of eWAN from the first save, not 1 for eLAN.
    EXPECT_EQ(ReadSetting("Channel"), "2");
}

TEST(SettingsStore, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 500;
    const auto writer = [](char who) {
        // Each child writes keys a0 to a499 or b0 to b499, with the number as the value.
        for (int i = 0; i < kWrites; ++i) WriteSetting(std::string(1, who) + std::to_string(i), std::to_string(i));
    };
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
        children[n] = ::fork();
        ASSERT_GE(children[n], 0);
        if (children[n] == 0) {
            try {
                // _exit ends the child without running the test framework's teardown or exit
                // handlers in it; code 1 reports any exception.
                writer(static_cast<char>('a' + n));
                ::_exit(0);
            } catch (...) {
                ::_exit(1);
            }
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SettingsStore store;
    // Every one of the 1000 keys must be there with its value; a write lost to lock contention
    // shows as missing.
    for (char who : {'a', 'b'}) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string key = std::string(1, who) + std::to_string(i);
            ASSERT_EQ(store.Read(kStoreApp, kStoreSection, key).value_or("missing"), std::to_string(i)) << key;
        }
    }
}

}  // namespace
}  // namespace tallygate
