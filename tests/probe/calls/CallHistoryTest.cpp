// The call history on a real SQLite file in a folder of the test; another
// program holding the file is the sqlite3 shell in a process of its own.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CallHistory.h"
#include "HistorySearch.h"
#include "LockHolder.h"
#include "Sqlite.h"
#include "TempDir.h"

namespace tallyprobe {
namespace {

namespace fs = std::filesystem;
using tallygate::test::TempDir;

// A call as the workbench hands it over, with every field set.
CallRecord Call(std::string action, std::string input = "input", std::string error = "") {
    CallRecord call;
    call.at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
    call.kind = CallKind::kSendParas;
    call.channel = 1;
    call.action = std::move(action);
    call.input = std::move(input);
    call.ok = error.empty();
    call.ms = 42;
    call.error = std::move(error);
    call.reachedWire = true;
    call.wire.url = "http://127.0.0.1:9/Webapi/Router";
    call.wire.requestHead = "POST /Webapi/Router HTTP/1.1\r\nHost: 127.0.0.1:9\r\n\r\n";
    call.wire.requestBody = "method=x&custdata={}";
    call.wire.responseHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    call.wire.responseBody = R"({"Result":200})";
    call.wire.status = 200;
    return call;
}

std::vector<std::string> Actions(const std::vector<CallRecord>& calls) {
    std::vector<std::string> actions;
    for (const CallRecord& call : calls) actions.push_back(call.action);
    return actions;
}

unsigned Mode(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using Trouble = CallHistory::Trouble;

// The search index checked against the calls it indexes: empty when it
// holds exactly their text, else SQLite's words.
// A history file as an earlier release wrote it: the calls table alone, no
// search index, its cut marks in the column named cutColumn, filled by rows.
void WriteEarlierFile(const fs::path& file, const std::string& pragmas, const std::string& cutColumn,
                      const std::string& rows) {
    fs::create_directories(file.parent_path());
    tallygate::Database old(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const std::string sql = pragmas + "CREATE TABLE calls (id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL,"
                " kind INTEGER NOT NULL, channel INTEGER NOT NULL, action TEXT NOT NULL, ok INTEGER NOT NULL,"
                " ms INTEGER NOT NULL, error TEXT NOT NULL, reached_wire INTEGER NOT NULL, " + cutColumn +
                " INTEGER NOT NULL, input TEXT NOT NULL, url TEXT NOT NULL, request_head TEXT NOT NULL,"
                " request_body TEXT NOT NULL, response_head TEXT NOT NULL, response_body TEXT NOT NULL,"
                " status INTEGER NOT NULL, failure TEXT NOT NULL);" + rows;
    old.Execute(sql.c_str());
}

std::string IndexCheck(const fs::path& file) {
    try {
        tallygate::Database db(file, SQLITE_OPEN_READWRITE);
        db.Execute("INSERT INTO calls_text(calls_text, rank) VALUES ('integrity-check', 1)");
        return "";
    } catch (const tallygate::SqlError& e) {
        return e.what();
    }
}

// A history whose writer's reports wake the test: it waits on what the
// history says, never on a clock; the deadline only ends a hung test.
class Watched {
public:
    explicit Watched(const fs::path& file, CallHistory::Limits limits = CallHistory::Limits{})
        : history(file, limits, [this] {
              { const std::lock_guard guard(mutex_); }
              reported_.notify_all();
          }) {}

    bool WaitFor(const std::function<bool(const CallHistory::Status&)>& done) {
        std::unique_lock lock(mutex_);
        return reported_.wait_for(lock, std::chrono::seconds(30), [&] { return done(history.State()); });
    }
    // Open, and every call handed over written or given up.
    bool Settled() {
        return WaitFor([](const CallHistory::Status& s) {
            return s.waiting == 0 && (s.ready || (s.trouble != Trouble::kNone && s.trouble != Trouble::kBusy));
        });
    }
    void Add(const CallRecord& call) { history.Add(call); }
    // What the file holds once what was handed over is written.
    std::vector<CallRecord> Kept() {
        EXPECT_TRUE(Settled());
        EXPECT_EQ(history.State().trouble, Trouble::kNone) << history.State().detail;
        return history.Find("").value_or(std::vector<CallRecord>{});
    }
    std::vector<std::string> Actions() { return tallyprobe::Actions(Kept()); }

private:
    std::mutex mutex_;
    std::condition_variable reported_;

public:
    CallHistory history;  // last: its writer reports to the members above
};

class CallHistoryTest : public testing::Test {
protected:
    fs::path File() const { return folder_.path() / "data" / "tallygate" / "probe-history.sqlite"; }

    TempDir folder_;
};

TEST_F(CallHistoryTest, TheFileLiesInTheUsersDataFolder) {
    const char* oldHome = std::getenv("HOME");
    const std::string home = oldHome ? oldHome : "";
    // A home that is not there is no home.
    const fs::path someone = folder_.path() / "someone";
    fs::create_directory(someone);
    ::setenv("HOME", someone.c_str(), 1);
    const fs::path underHome = someone / ".local/share/tallygate/probe-history.sqlite";
    struct Case {
        const char* dataHome;  // nullptr: unset
        fs::path expected;
    };
    for (const Case& c : {Case{"/data/here", "/data/here/tallygate/probe-history.sqlite"}, Case{nullptr, underHome},
                          Case{"", underHome}, Case{"relative/data", underHome}}) {
        SCOPED_TRACE(c.dataHome ? c.dataHome : "(unset)");
        c.dataHome ? ::setenv("XDG_DATA_HOME", c.dataHome, 1) : ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(CallHistory::DefaultPath(), c.expected);
    }
    ::setenv("HOME", home.c_str(), 1);
}

TEST_F(CallHistoryTest, OnlyTheOwnerCanReadTheFileItsLogAndTheFoldersMadeForIt) {
    // Nothing left to the process's umask.
    const mode_t oldMask = ::umask(0);
    {
        Watched history(File());
        history.Add(Call("GetData"));
        ASSERT_EQ(history.Kept().size(), 1u);
        EXPECT_EQ(Mode(File()), 0600u);
        // The log files exist while the file is open.
        EXPECT_EQ(Mode(File().string() + "-wal"), 0600u);
        EXPECT_EQ(Mode(File().string() + "-shm"), 0600u);
        EXPECT_EQ(Mode(File().parent_path()), 0700u);
        EXPECT_EQ(Mode(File().parent_path().parent_path()), 0700u);
    }
    {
        SCOPED_TRACE("a file others could read is narrowed");
        ::chmod(File().c_str(), 0644);
        Watched history(File());
        EXPECT_EQ(history.Kept().size(), 1u);
        EXPECT_EQ(Mode(File()), 0600u);
    }
    ::umask(oldMask);
}

TEST_F(CallHistoryTest, KeepsEveryFieldAndListsTheNewestFirst) {
    Watched history(File());
    CallRecord first = Call("GetData", "first input");
    CallRecord failed = Call("SetData", "second input", "发送请求失败！\r\nCouldn't connect to server");
    failed.kind = CallKind::kQuery;
    failed.channel = 2;
    failed.ms = 30001;
    failed.wire.responseHead.clear();
    failed.wire.responseBody.clear();
    failed.wire.status = 0;
    failed.wire.failure = "Couldn't connect to server";
    CallRecord raised = Call("", "third input", "malformed URL");
    raised.kind = CallKind::kSdkInfo;
    raised.reachedWire = false;
    raised.wire = {};
    for (const CallRecord* call : {&first, &failed, &raised}) history.Add(*call);

    const std::vector<CallRecord> listed = history.Kept();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(Actions(listed), (std::vector<std::string>{"", "SetData", "GetData"}));
    EXPECT_GT(listed[0].id, listed[1].id);
    EXPECT_GT(listed[1].id, listed[2].id);
    // A list carries no input and no exchange.
    EXPECT_TRUE(listed[1].input.empty());
    EXPECT_TRUE(listed[1].wire.requestBody.empty());

    const std::vector<const CallRecord*> sent = {&raised, &failed, &first};
    for (std::size_t k = 0; k < listed.size(); ++k) {
        SCOPED_TRACE(k);
        const std::optional<CallRecord> kept = history.history.Get(listed[k].id);
        ASSERT_TRUE(kept);
        const CallRecord& want = *sent[k];
        EXPECT_EQ(kept->id, listed[k].id);
        EXPECT_EQ(kept->at, want.at);
        EXPECT_EQ(kept->kind, want.kind);
        EXPECT_EQ(kept->channel, want.channel);
        EXPECT_EQ(kept->action, want.action);
        EXPECT_EQ(kept->input, want.input);
        EXPECT_EQ(kept->ok, want.ok);
        EXPECT_EQ(kept->ms, want.ms);
        EXPECT_EQ(kept->error, want.error);
        EXPECT_EQ(kept->reachedWire, want.reachedWire);
        EXPECT_EQ(kept->wire.url, want.wire.url);
        EXPECT_EQ(kept->wire.requestHead, want.wire.requestHead);
        EXPECT_EQ(kept->wire.requestBody, want.wire.requestBody);
        EXPECT_EQ(kept->wire.responseHead, want.wire.responseHead);
        EXPECT_EQ(kept->wire.responseBody, want.wire.responseBody);
        EXPECT_EQ(kept->wire.status, want.wire.status);
        EXPECT_EQ(kept->wire.failure, want.wire.failure);
        EXPECT_FALSE(kept->answerCut || kept->requestCut || kept->inputCut);
    }
    EXPECT_FALSE(history.history.Get(listed[0].id + 100));
}

TEST_F(CallHistoryTest, SearchFindsTextInAnyPartAndTakesEveryCharacterLiterally) {
    Watched history(File());
    CallRecord percent = Call("GetData", "select 100% from t");
    percent.wire.requestBody = "custdata=a_b";
    percent.wire.responseBody = "answer-alpha";
    CallRecord firewall = Call("SetData", "select 1000 from t", "发送请求被防火墙拦截！");
    firewall.wire.requestBody = "custdata=axb";
    firewall.wire.responseHead = "HTTP/1.1 403 Forbidden\r\nX-Trace: beta-head\r\n\r\n";
    CallRecord info = Call("iGetDllInfo", "plain");
    info.wire.url = "http://127.0.0.1:9/Zeta";
    info.wire.requestHead = "POST /Zeta HTTP/1.1\r\nX-Probe: gamma\r\n\r\n";
    info.wire.responseBody = R"({"Path":"C:\\tally\\bin"})";
    // The index's query language must not show through.
    CallRecord syntax = Call("Query", R"(say "hi" AND a*b -x col:y (z) NOT)");
    syntax.wire.responseBody = R"({"备注":"应收账款 Straße ÄRGER"})";
    for (const CallRecord* call : {&percent, &firewall, &info, &syntax}) history.Add(*call);
    ASSERT_EQ(history.Kept().size(), 4u);
    ASSERT_TRUE(history.WaitFor([](const CallHistory::Status& s) { return s.indexed; }));

    struct Case {
        const char* text;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"", {"Query", "iGetDllInfo", "SetData", "GetData"}},
        {"getdata", {"GetData"}},             // action, any letter case
        {"GETDATA", {"GetData"}},
        {"get", {"iGetDllInfo", "GetData"}},
        {"ge", {"Query", "iGetDllInfo", "GetData"}},  // too short for the index: read in full alike
        {"防火墙", {"SetData"}},               // error text
        {"100%", {"GetData"}},                // "%" is no wildcard: "1000" does not match
        {"%", {"GetData"}},
        {"a_b", {"GetData"}},                 // "_" is no wildcard: "axb" does not match
        {"answer-alpha", {"GetData"}},        // answer body
        {"beta-head", {"SetData"}},           // answer head
        {"Zeta", {"iGetDllInfo"}},            // URL
        {"gamma", {"iGetDllInfo"}},           // request head
        {"custdata=a", {"SetData", "GetData"}},  // request body
        {"select 1000", {"SetData"}},         // input
        {R"(\\tally)", {"iGetDllInfo"}},      // a backslash stands for itself
        {"' OR '1'='1", {}},
        {"nowhere", {}},
        {R"("hi")", {"Query"}},               // quotes
        {R"(hi" AND "a)", {}},
        {"AND a*b", {"Query"}},
        {"a*", {"Query"}},
        {"*", {"Query"}},
        {"b -x", {"Query"}},
        {"col:y", {"Query"}},
        {"(z)", {"Query"}},
        {"NOT", {"Query"}},
        {"z) NOT", {"Query"}},
        {"^say", {}},                         // no operators at all
        {"say", {"Query"}},
        {"应收账款", {"Query"}},               // Chinese of 3 and more characters,
        {"收账", {"Query"}},                   // of 2 and of 1
        {"账", {"Query"}},
        {"墙", {"SetData"}},
        {"拦截！", {"SetData"}},
        {"应付", {}},
        {"应付账款", {}},
        // Letter case is folded for A-Z only, for short texts and long ones.
        {"ÄRGER", {"Query"}},
        {"ärger", {}},
        {"Ä", {"Query"}},
        {"ä", {}},
        {"straße", {"Query"}},
        {"STRASSE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::vector<CallRecord>> found = history.history.Find(c.text);
        ASSERT_TRUE(found);
        EXPECT_EQ(Actions(*found), c.found);
    }
}

TEST_F(CallHistoryTest, KeepsOnlyTheNewestCallsOfItsBound) {
    Watched history(File(), {3});
    for (const char* action : {"act1", "act2", "act3"}) history.Add(Call(action));
    const std::int64_t oldest = history.Kept().back().id;
    for (const char* action : {"act4", "act5"}) history.Add(Call(action));
    EXPECT_EQ(history.Actions(), (std::vector<std::string>{"act5", "act4", "act3"}));
    EXPECT_FALSE(history.history.Get(oldest)) << "a dropped call is gone, not only unlisted";
    // Searching sees what is kept, nothing dropped, through the index too.
    EXPECT_TRUE(history.history.Find("act1")->empty());
    EXPECT_EQ(Actions(*history.history.Find("act")), (std::vector<std::string>{"act5", "act4", "act3"}));
    EXPECT_EQ(IndexCheck(File()), "") << "the index holds what the calls hold, and no more";
}

TEST_F(CallHistoryTest, WithoutABoundGivenTheNewestThousandCallsAreKept) {
    Watched history(File());
    for (int n = 1; n <= 1001; ++n) history.Add(Call("call" + std::to_string(n)));
    const std::vector<CallRecord> kept = history.Kept();
    ASSERT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front().action, "call1001");
    EXPECT_EQ(kept.back().action, "call2");
}

// The input, the request's body and the answer's body are cut alike.
TEST_F(CallHistoryTest, APartOverTheLimitIsKeptCutAtACharacterAndMarked) {
    constexpr std::size_t kLimit = CallHistory::kPartLimit;
    ASSERT_EQ(kLimit, 1024u * 1024u);
    const auto repeat = [](const std::string& lead, const std::string& unit, std::size_t size) {
        std::string text = lead;
        while (text.size() < size) text += unit;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        std::size_t kept;
    };
    // 中 is three bytes, 😀 four: the leading bytes move where the limit
    // falls inside a character.
    const std::vector<Case> cases = {
        {"exactly the limit", std::string(kLimit, 'x'), kLimit},
        {"one byte over", std::string(kLimit + 1, 'x'), kLimit},
        {"limit after the 1st byte of 中", repeat("", "中", kLimit + 10), kLimit - 1},
        {"limit between two 中", repeat("a", "中", kLimit + 10), kLimit},
        {"limit after the 2nd byte of 中", repeat("aa", "中", kLimit + 10), kLimit - 2},
        {"limit after the 3rd byte of 😀", repeat("a", "😀", kLimit + 10), kLimit - 3},
        {"limit between two 😀", repeat("", "😀", kLimit + 10), kLimit},
        {"no UTF-8 at all", std::string(kLimit + 10, '\x80'), kLimit},
    };
    struct Part {
        const char* name;
        std::string CallRecord::*text;
        std::string tallygate::WireExchange::*wireText;
        bool CallRecord::*mark;
    };
    const std::vector<Part> parts = {
        {"input", &CallRecord::input, nullptr, &CallRecord::inputCut},
        {"request", nullptr, &tallygate::WireExchange::requestBody, &CallRecord::requestCut},
        {"answer", nullptr, &tallygate::WireExchange::responseBody, &CallRecord::answerCut},
    };
    Watched history(File());
    for (const Part& part : parts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(part.name) + ": " + c.name);
            CallRecord call = Call("GetData");
            const auto text = [&part](CallRecord& record) -> std::string& {
                return part.text ? record.*part.text : record.wire.*part.wireText;
            };
            text(call) = c.text;
            history.Add(call);
            const std::vector<CallRecord> listed = history.Kept();
            ASSERT_FALSE(listed.empty());
            std::optional<CallRecord> kept = history.history.Get(listed.front().id);
            ASSERT_TRUE(kept);
            EXPECT_EQ(text(*kept).size(), c.kept);
            EXPECT_TRUE(text(*kept) == c.text.substr(0, c.kept));
            const bool cut = c.text.size() > kLimit;
            EXPECT_EQ((*kept).*part.mark, cut);
            EXPECT_EQ(listed.front().*part.mark, cut) << "the list shows the mark too";
            EXPECT_EQ(kept->answerCut + kept->requestCut + kept->inputCut, cut ? 1 : 0) << "only this part's mark";
        }
    }
}

// Three pushes of 10 MB once made a 61.5 MB file. The search index of a
// text of one letter over and over takes about as much as the text.
TEST_F(CallHistoryTest, LargePushesLeaveASmallFile) {
    const std::string tenMegabytes(10 * 1024 * 1024, 'p');
    {
        Watched history(File());
        for (int n = 0; n < 3; ++n) {
            CallRecord push = Call("PushData", tenMegabytes);
            push.wire.requestBody = tenMegabytes;
            push.wire.responseBody = tenMegabytes;
            history.Add(push);
        }
        ASSERT_EQ(history.Kept().size(), 3u);
    }
    EXPECT_LT(fs::file_size(File()), 2 * 3 * 3 * CallHistory::kPartLimit + 1024 * 1024);
    EXPECT_FALSE(fs::exists(File().string() + "-wal")) << "the log is folded in when the history closes";
}

// Oldest calls go until the rest fit in the byte bound, search index
// included, and the file shrinks with them. A call of a megabyte of one
// letter takes about two in the file; the room made holds a sixteenth of
// the bound more than the call that came, so m4 goes with m3, and the
// calls after m6 fit without merging the index again.
TEST_F(CallHistoryTest, TheFileStaysWithinItsByteBound) {
    constexpr std::uint64_t kBound = 7 * 1024 * 1024;
    const auto megabyteCall = [](const std::string& action) {
        CallRecord call = Call(action);
        call.wire.responseBody.assign(1024 * 1024 - 64, 'a');
        return call;
    };
    {
        Watched history(File(), {1000, kBound});
        for (int n = 1; n <= 6; ++n) history.Add(megabyteCall("m" + std::to_string(n)));
        EXPECT_EQ(history.Actions(), (std::vector<std::string>{"m6", "m5"}));
    }
    EXPECT_LE(fs::file_size(File()), kBound);
    {
        SCOPED_TRACE("a smaller bound at the next opening");
        Watched history(File(), {1000, kBound / 2});
        EXPECT_EQ(history.Actions(), (std::vector<std::string>{"m6"}));
    }
    EXPECT_LE(fs::file_size(File()), kBound / 2);
}

// A file written by an earlier version of the tool (no cut marks beside the
// answer's, pages never given back) is taken over as it is and bounded.
TEST_F(CallHistoryTest, AFileOfTheEarlierFormIsKeptAndBounded) {
    // No cut marks beside the answer's, whose column had another name.
    WriteEarlierFile(File(), "PRAGMA journal_mode=WAL;", "answer_cut",
                     "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 8)"
                     " INSERT INTO calls SELECT NULL, 0, 0, 1, 'old' || k, 1, 5, '', 1, k % 2, 'in', 'u', 'h',"
                     " zeroblob(2000000), 'rh', 'rb', 200, '' FROM n;");
    ASSERT_GT(fs::file_size(File()), 15'000'000u);
    constexpr std::uint64_t kBound = 5 * 1024 * 1024;
    {
        Watched history(File(), {1000, kBound});
        const std::vector<CallRecord> kept = history.Kept();
        EXPECT_EQ(Actions(kept), (std::vector<std::string>{"old8", "old7"}));
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_FALSE(kept[0].answerCut);
        EXPECT_TRUE(kept[1].answerCut);
        EXPECT_FALSE(kept[1].requestCut || kept[1].inputCut);
        history.Add(Call("new"));
        EXPECT_EQ(history.Actions().front(), "new");
    }
    EXPECT_LE(fs::file_size(File()), kBound);
}

// A file of the release before the search index: every call is kept, and
// the index is built on opening, so long texts are found through it.
TEST_F(CallHistoryTest, AFileWithoutTheIndexGetsOneAndLosesNothing) {
    WriteEarlierFile(File(), "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL;", "cut",
                     "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 30)"
                     " INSERT INTO calls SELECT NULL, 0, 0, 1, 'old' || k, 1, 5, '', 1, 0, 'in', 'u', 'h', 'b', 'rh',"
                     " '{\"客户\":\"张三' || k || '号\"}', 200, '' FROM n;");
    Watched history(File());
    ASSERT_TRUE(history.WaitFor([](const CallHistory::Status& s) { return s.indexed; }));
    EXPECT_EQ(history.Kept().size(), 30u);
    EXPECT_EQ(IndexCheck(File()), "");
    EXPECT_EQ(Actions(*history.history.Find("张三7号")), std::vector<std::string>{"old7"});
    EXPECT_EQ(Actions(*history.history.Find("张三1")),
              (std::vector<std::string>{"old19", "old18", "old17", "old16", "old15", "old14", "old13", "old12",
                                        "old11", "old10", "old1"}));
    history.Add(Call("new call"));
    ASSERT_EQ(history.Kept().size(), 31u);
    EXPECT_EQ(Actions(*history.history.Find("new call")), std::vector<std::string>{"new call"});
}

// A search hands its first call over at once and the rest after it, newest
// first; a search that is no longer wanted ends without a failure to show.
TEST_F(CallHistoryTest, ASearchHandsOverPagesAndEndsWhenStopped) {
    Watched history(File());
    for (int n = 1; n <= 50; ++n) history.Add(Call("page" + std::to_string(n)));
    const std::vector<CallRecord> all = history.Kept();
    for (const char* text : {"", "page", "pa"}) {
        SCOPED_TRACE(text);
        std::vector<std::vector<CallRecord>> pages;
        ASSERT_TRUE(history.history.Find(text, [&](std::vector<CallRecord> page) { pages.push_back(std::move(page)); }));
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages.front().size(), 1u);
        std::vector<CallRecord> joined;
        for (const auto& page : pages) joined.insert(joined.end(), page.begin(), page.end());
        EXPECT_EQ(Actions(joined), Actions(all));
    }
    int asked = 0;
    std::size_t handed = 0;
    EXPECT_FALSE(history.history.Find(
        "page", [&](std::vector<CallRecord> page) { handed += page.size(); }, [&] { return ++asked > 1; }));
    EXPECT_GT(asked, 1);
    EXPECT_LT(handed, all.size());
    EXPECT_EQ(history.history.State().readFailure, "");
}

// Searches on the searcher's thread: a newer text ends the search still
// running, which hands over nothing more, not even its end; the newer
// one's pages follow. The newer text comes while the older search hands
// over its first page, so it is surely still running.
TEST_F(CallHistoryTest, ANewerSearchEndsTheOneRunningAndOnlyItsPagesFollow) {
    Watched history(File());
    for (int n = 1; n <= 50; ++n) history.Add(Call("x" + std::to_string(n)));
    history.Add(Call("xyw"));
    ASSERT_EQ(history.Kept().size(), 51u);
    std::mutex mutex;
    std::condition_variable handed;
    std::vector<HistorySearch::Page> pages;
    HistorySearch search(history.history, [&](HistorySearch::Page page) {
        if (page.search == 1) search.Start("xyw");
        const std::lock_guard guard(mutex);
        pages.push_back(std::move(page));
        handed.notify_all();
    });
    ASSERT_EQ(search.Start("x"), 1u);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(handed.wait_for(lock, std::chrono::seconds(30), [&] { return !pages.empty() && pages.back().last; }));
    struct Seen {
        std::uint64_t search;
        std::vector<std::string> actions;
        bool last;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const HistorySearch::Page& page : pages) {
        EXPECT_TRUE(page.readable);
        seen.push_back({page.search, Actions(page.calls), page.last});
    }
    EXPECT_TRUE(seen == (std::vector<Seen>{{1, {"xyw"}, false}, {2, {"xyw"}, false}, {2, {}, true}}));
}

// Nothing the history meets may stop a call: it says why it cannot keep it,
// and keeps the next one once the obstacle is gone.
TEST_F(CallHistoryTest, AnUnusableFileIsAProblemToShowNotAFailure) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> block;
        Trouble trouble;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"the data folder is a file",
         [](const fs::path& file) { std::ofstream(file.parent_path()) << "not a folder"; }, Trouble::kOther,
         "Not a directory"},
        {"the history is a folder", [](const fs::path& file) { fs::create_directories(file); }, Trouble::kNotAFile,
         "Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir folder;
        const fs::path file = folder.path() / "tallygate" / "probe-history.sqlite";
        c.block(file);
        Watched history(file);
        history.Add(Call("GetData"));
        ASSERT_TRUE(history.Settled());
        CallHistory::Status status = history.history.State();
        EXPECT_EQ(status.trouble, c.trouble);
        EXPECT_NE(status.detail.find(c.reason), std::string::npos) << status.detail;
        EXPECT_EQ(status.lost, 1u);
        EXPECT_FALSE(status.ready);
        EXPECT_FALSE(history.history.Find(""));

        fs::remove_all(file.parent_path());
        history.Add(Call("SetData"));
        EXPECT_EQ(history.Actions(), std::vector<std::string>{"SetData"});
        status = history.history.State();
        EXPECT_EQ(status.lost, 0u);
        EXPECT_EQ(status.detail, "");
    }
}

// A link planted where the history or its log belongs is never followed:
// the file it points to is neither written nor narrowed.
TEST_F(CallHistoryTest, ALinkInPlaceOfTheFileIsRefusedAndItsTargetLeftAlone) {
    const fs::path settings = folder_.path() / "settings.db";
    {
        tallygate::Database store(settings, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        store.Execute("CREATE TABLE settings (app TEXT, section TEXT, key TEXT, value TEXT)");
    }
    const fs::path other = folder_.path() / "shared-notes.txt";
    std::ofstream(other) << "notes others may read";
    struct Case {
        fs::path target;
        const char* suffix;  // where the link is planted
        Trouble trouble;
    };
    const std::vector<Case> cases = {
        {settings, "", Trouble::kLink},
        {other, "", Trouble::kLink},
        {other, "-wal", Trouble::kOther},
        {settings, "-shm", Trouble::kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.filename().string() + " as " + File().filename().string() + c.suffix);
        fs::remove_all(File().parent_path());
        if (*c.suffix) Watched(File()).Settled();  // the history itself exists
        const fs::path link = File().string() + c.suffix;
        fs::create_directories(File().parent_path());
        fs::create_symlink(c.target, link);
        ::chmod(c.target.c_str(), 0644);
        const std::string before = Bytes(c.target);
        {
            Watched history(File());
            history.Add(Call("GetData"));
            ASSERT_TRUE(history.Settled());
            const CallHistory::Status status = history.history.State();
            EXPECT_EQ(status.trouble, c.trouble) << status.detail;
            EXPECT_EQ(status.lost, 1u);
        }
        EXPECT_EQ(Mode(c.target), 0644u);
        EXPECT_TRUE(Bytes(c.target) == before);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    }
    tallygate::Database store(settings, SQLITE_OPEN_READONLY);
    tallygate::Statement tables = store.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = 'calls'");
    ASSERT_TRUE(tables.Step());
    EXPECT_EQ(tables.ColumnInt64(0), 0);
}

// A damaged file is moved aside as it is, and a new one started.
TEST_F(CallHistoryTest, ADamagedFileIsMovedAsideAndANewOneStarted) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> damage;
    };
    const std::vector<Case> cases = {
        {"cut short", [](const fs::path& file) { fs::resize_file(file, 5000); }},
        {"no database at all", [](const fs::path& file) { std::ofstream(file) << std::string(4096, 'z'); }},
    };
    const fs::path aside = File().parent_path() / "probe-history_damaged.sqlite";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Watched history(File());
            for (int n = 0; n < 20; ++n) history.Add(Call("old", std::string(3000, 'i')));
            ASSERT_EQ(history.Kept().size(), 20u);
        }
        c.damage(File());
        const std::string damaged = Bytes(File());
        Watched history(File());
        history.Add(Call("new"));
        EXPECT_EQ(history.Actions(), std::vector<std::string>{"new"});
        EXPECT_EQ(history.history.State().movedAside, aside);
        EXPECT_TRUE(Bytes(aside) == damaged);
        EXPECT_EQ(Mode(aside), 0600u);
        fs::remove(File());
    }
}

// While another program holds the file the call waits in memory, and is
// written as soon as the file is free. An exclusive lock is only had while
// no one else has the file open, so the history opens after it is taken.
TEST_F(CallHistoryTest, ACallMadeWhileAnotherProgramHoldsTheFileIsWrittenOnceItIsFree) {
    struct Case {
        const char* name;
        const char* take;
        bool afterOpening;
        bool readable;  // the page may still read while it is held
    };
    const std::vector<Case> cases = {
        {"a write", "BEGIN IMMEDIATE; DELETE FROM calls WHERE 0;", true, true},
        {"an exclusive lock", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT COUNT(*) FROM calls;", false,
         false},
    };
    {
        Watched history(File());
        history.Add(Call("before"));
        ASSERT_EQ(history.Actions(), std::vector<std::string>{"before"});
    }
    std::vector<std::string> kept = {"before"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Watched> history;
        if (c.afterOpening) {
            history.emplace(File());
            ASSERT_EQ(history->Actions(), kept);
        }
        LockHolder holder(File(), c.take);
        ASSERT_TRUE(holder.Held());
        if (!history) history.emplace(File());
        history->Add(Call(c.name));
        // Add came back while the file is still held: the call waits.
        ASSERT_TRUE(history->WaitFor([](const CallHistory::Status& s) { return s.trouble == Trouble::kBusy; }));
        CallHistory::Status status = history->history.State();
        EXPECT_EQ(status.waiting, 1u);
        EXPECT_EQ(status.lost, 0u);
        const std::optional<std::vector<CallRecord>> listed = history->history.Find("");
        EXPECT_EQ(listed.has_value(), c.readable);
        if (listed) {
            EXPECT_EQ(Actions(*listed), kept);
        }

        holder.Release();
        kept.insert(kept.begin(), c.name);
        EXPECT_EQ(history->Actions(), kept);
        EXPECT_EQ(history->history.State().readFailure, "");
    }
}

// Two runs of the tool keep their calls in one file at the same time.
TEST_F(CallHistoryTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kEach = 100;
    Watched one(File());
    Watched two(File());
    const auto write = [](Watched& history, const std::string& name) {
        for (int n = 0; n < kEach; ++n) {
            history.Add(Call(name + std::to_string(n)));
            history.history.Find(name);
        }
    };
    std::thread first([&] { write(one, "one"); });
    std::thread second([&] { write(two, "two"); });
    first.join();
    second.join();
    ASSERT_TRUE(one.Settled());
    ASSERT_TRUE(two.Settled());
    EXPECT_EQ(one.history.State().lost + two.history.State().lost, 0u);
    const std::vector<CallRecord> kept = Watched(File()).Kept();
    EXPECT_EQ(kept.size(), 2u * kEach);
    std::set<std::int64_t> ids;
    for (const CallRecord& call : kept) ids.insert(call.id);
    EXPECT_EQ(ids.size(), kept.size());
}

}  // namespace
}  // namespace tallyprobe
