// The call history on a real SQLite file in a folder of the test.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CallHistory.h"
#include "TempDir.h"

namespace tallyprobe {
namespace {

namespace fs = std::filesystem;
using tallygate::test::TempDir;

// A call as the workbench hands it over, with every field set.
CallRecord Call(std::string action, std::string input = "input", std::string error = "") {
    CallRecord call;
    // The time has a millisecond part (123), so a round trip that dropped milliseconds would show
    // in the comparison.
    call.at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
    call.kind = CallKind::kSendParas;
    call.channel = 1;
    call.action = std::move(action);
    call.input = std::move(input);
    // ok follows the error: a call with an error text is a failed call.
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
    // Only the permission bits are kept. A missing path gives 0, so the check fails instead of
    // throwing.
    return info.st_mode & 07777;
}

class CallHistoryTest : public testing::Test {
protected:
    // Both data and data/tallygate are left for the history itself to create.
    fs::path File() const { return folder_.path() / "data" / "tallygate" / "probe-history.sqlite"; }

    TempDir folder_;
};

TEST_F(CallHistoryTest, TheFileLiesInTheUsersDataFolder) {
    const char* oldHome = std::getenv("HOME");
    // HOME is copied to a string because the pointer from getenv may not stay valid after setenv.
    const std::string home = oldHome ? oldHome : "";
    ::setenv("HOME", "/home/someone", 1);
    struct Case {
        const char* dataHome;  // nullptr: unset
        const char* expected;
    };
    // XDG_DATA_HOME is used only when it is set, non-empty and absolute; otherwise the file goes
    // under HOME/.local/share.
    for (const Case& c : {Case{"/data/here", "/data/here/tallygate/probe-history.sqlite"},
                          Case{nullptr, "/home/someone/.local/share/tallygate/probe-history.sqlite"},
                          Case{"", "/home/someone/.local/share/tallygate/probe-history.sqlite"},
                          Case{"relative/data", "/home/someone/.local/share/tallygate/probe-history.sqlite"}}) {
        SCOPED_TRACE(c.dataHome ? c.dataHome : "(unset)");
        c.dataHome ? ::setenv("XDG_DATA_HOME", c.dataHome, 1) : ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(CallHistory::DefaultPath(), fs::path(c.expected));
    }
    ::setenv("HOME", home.c_str(), 1);
}

TEST_F(CallHistoryTest, OnlyTheOwnerCanReadTheFileItsLogAndTheFoldersMadeForIt) {
    // Nothing left to the process's umask.
    const mode_t oldMask = ::umask(0);
    {
        CallHistory history(File());
        ASSERT_TRUE(history.Add(Call("GetData"))) << history.Problem();
        EXPECT_EQ(Mode(File()), 0600u);
        // The log files exist while the file is open.
        EXPECT_EQ(Mode(File().string() + "-wal"), 0600u);
        EXPECT_EQ(Mode(File().string() + "-shm"), 0600u);
        // The folders data/tallygate that the history created for the file are owner-only too.
        EXPECT_EQ(Mode(File().parent_path()), 0700u);
        EXPECT_EQ(Mode(File().parent_path().parent_path()), 0700u);
    }
    {
        SCOPED_TRACE("a file others could read is narrowed");
        ::chmod(File().c_str(), 0644);
        CallHistory history(File());
        EXPECT_EQ(Mode(File()), 0600u);
        EXPECT_EQ(history.Find("").size(), 1u);
    }
    ::umask(oldMask);
}

TEST_F(CallHistoryTest, KeepsEveryFieldAndListsTheNewestFirst) {
    CallHistory history(File());
    CallRecord first = Call("GetData", "first input");
    // The failed call has a different kind, channel and duration, and its wire record holds a
    // failure in place of an answer.
    CallRecord failed = Call("SetData", "second input", "发送请求失败！\r\nCouldn't connect to server");
    failed.kind = CallKind::kQuery;
    failed.channel = 2;
    failed.ms = 30001;
    failed.wire.responseHead.clear();
    failed.wire.responseBody.clear();
    failed.wire.status = 0;
    failed.wire.failure = "Couldn't connect to server";
    // This call never reached the wire and has an empty action, so empty fields are kept too.
    CallRecord raised = Call("", "third input", "malformed URL");
    raised.kind = CallKind::kSdkInfo;
    raised.reachedWire = false;
    raised.wire = {};
    for (const CallRecord* call : {&first, &failed, &raised}) ASSERT_TRUE(history.Add(*call)) << history.Problem();

    // Find lists the newest first by descending id, and the list leaves out input and exchange.
    const std::vector<CallRecord> listed = history.Find("");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(Actions(listed), (std::vector<std::string>{"", "SetData", "GetData"}));
    EXPECT_GT(listed[0].id, listed[1].id);
    EXPECT_GT(listed[1].id, listed[2].id);
    // A list carries no input and no exchange.
    EXPECT_TRUE(listed[1].input.empty());
    EXPECT_TRUE(listed[1].wire.requestBody.empty());

    // The expected records are in newest-first order, to line up with listed.
    const std::vector<const CallRecord*> sent = {&raised, &failed, &first};
    for (std::size_t k = 0; k < listed.size(); ++k) {
        SCOPED_TRACE(k);
        // Get returns the full record, which the list leaves out.
        const std::optional<CallRecord> kept = history.Get(listed[k].id);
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
        // These answers are far below the limit, so none is marked cut.
        EXPECT_FALSE(kept->answerCut);
    }
    // An id 100 past the newest was never stored, so Get finds nothing.
    EXPECT_FALSE(history.Get(listed[0].id + 100));
}

TEST_F(CallHistoryTest, SearchFindsTextInAnyPartAndTakesEveryCharacterLiterally) {
    CallHistory history(File());
    // Each call carries a marker in a different part of the record, so every searched part is
    // matched by exactly one case.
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
    for (const CallRecord* call : {&percent, &firewall, &info}) ASSERT_TRUE(history.Add(*call)) << history.Problem();

    struct Case {
        const char* text;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"", {"iGetDllInfo", "SetData", "GetData"}},
        {"getdata", {"GetData"}},             // action, any letter case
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Actions(history.Find(c.text)), c.found);
    }
}

TEST_F(CallHistoryTest, KeepsOnlyTheNewestCallsOfItsBound) {
    // The second argument bounds how many calls are kept.
    CallHistory history(File(), 3);
    for (const char* action : {"a1", "a2", "a3"}) ASSERT_TRUE(history.Add(Call(action))) << history.Problem();
    // The oldest of the first three calls is taken before the two extra adds push it out.
    const std::int64_t oldest = history.Find("").back().id;
    for (const char* action : {"a4", "a5"}) ASSERT_TRUE(history.Add(Call(action)));
    EXPECT_EQ(Actions(history.Find("")), (std::vector<std::string>{"a5", "a4", "a3"}));
    EXPECT_FALSE(history.Get(oldest)) << "a dropped call is gone, not only unlisted";
    // Searching sees what is kept, nothing dropped.
    EXPECT_TRUE(history.Find("a1").empty());
}

TEST_F(CallHistoryTest, WithoutABoundGivenTheNewestThousandCallsAreKept) {
    CallHistory history(File());
    // Adding 1,001 calls against the default bound of 1,000 drops call1.
    for (int n = 1; n <= 1001; ++n) ASSERT_TRUE(history.Add(Call("call" + std::to_string(n)))) << n;
    const std::vector<CallRecord> kept = history.Find("");
    ASSERT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front().action, "call1001");
    EXPECT_EQ(kept.back().action, "call2");
}

TEST_F(CallHistoryTest, AnAnswerOverTheLimitIsKeptCutAtACharacterAndMarked) {
    constexpr std::size_t kLimit = CallHistory::kAnswerLimit;
    ASSERT_EQ(kLimit, 1024u * 1024u);
    const auto repeat = [](const std::string& lead, const std::string& unit, std::size_t size) {
        std::string text = lead;
        while (text.size() < size) text += unit;
        return text;
    };
    struct Case {
        const char* name;
        std::string body;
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
    CallHistory history(File());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallRecord call = Call("GetData");
        call.wire.responseBody = c.body;
        ASSERT_TRUE(history.Add(call)) << history.Problem();
        // The call just added is the newest, so it comes first in the list.
        const std::optional<CallRecord> kept = history.Get(history.Find("").front().id);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->wire.responseBody.size(), c.kept);
        // EXPECT_TRUE with ==, so a failure does not print two megabyte-long strings.
        EXPECT_TRUE(kept->wire.responseBody == c.body.substr(0, c.kept));
        // A body of exactly the limit is kept whole and is not marked as cut.
        EXPECT_EQ(kept->answerCut, c.body.size() > kLimit);
        EXPECT_EQ(history.Find("").front().answerCut, c.body.size() > kLimit) << "the list shows the mark too";
    }
}

// Nothing the history meets may stop a call: it says why it cannot keep it,
// and keeps the next one once the obstacle is gone.
TEST_F(CallHistoryTest, AnUnusableFileIsAProblemToShowNotAFailure) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> block;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"the data folder is a file",
         [](const fs::path& file) { std::ofstream(file.parent_path()) << "not a folder"; }, "Not a directory"},
        {"the history is a folder", [](const fs::path& file) { fs::create_directories(file); }, "Is a directory"},
        {"the history is no database",
         [](const fs::path& file) { std::ofstream(file) << std::string(4096, 'z'); }, "not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so one case's obstacle cannot affect the next.
        const TempDir folder;
        const fs::path file = folder.path() / "tallygate" / "probe-history.sqlite";
        fs::create_directories(folder.path());
        // In the first case, the tallygate folder must not exist, so that the block can write a
        // file in its place.
        if (std::string(c.name) != "the data folder is a file") fs::create_directories(file.parent_path());
        c.block(file);
        // The constructor does not throw. The reason is kept in Problem, and Add refuses while the
        // obstacle remains.
        CallHistory history(file);
        EXPECT_NE(history.Problem().find(c.reason), std::string::npos) << history.Problem();
        EXPECT_FALSE(history.Add(Call("GetData")));
        EXPECT_NE(history.Problem().find(c.reason), std::string::npos) << history.Problem();
        EXPECT_TRUE(history.Find("").empty());

        // remove_all clears the tallygate folder, or the file standing in its place. The next Add
        // must then create what it needs and clear Problem.
        fs::remove_all(file.parent_path());
        EXPECT_TRUE(history.Add(Call("SetData"))) << history.Problem();
        EXPECT_EQ(history.Problem(), "");
        EXPECT_EQ(Actions(history.Find("")), std::vector<std::string>{"SetData"});
    }
}

// Two runs of the tool keep their calls in one file at the same time.
TEST_F(CallHistoryTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kEach = 100;
    // Two objects on the same file stand for two runs of the tool.
    CallHistory one(File());
    CallHistory two(File());
    const auto write = [](CallHistory& history, const std::string& name, std::string& problem) {
        for (int n = 0; n < kEach; ++n) {
            if (!history.Add(Call(name + std::to_string(n)))) {
                problem = history.Problem();
                return;
            }
            // A search between adds mixes reads with the other writer's writes.
            history.Find(name);
        }
    };
    std::string problemOne;
    std::string problemTwo;
    std::thread first([&] { write(one, "one", problemOne); });
    std::thread second([&] { write(two, "two", problemTwo); });
    first.join();
    second.join();
    EXPECT_EQ(problemOne, "");
    EXPECT_EQ(problemTwo, "");
    // A third history, opened after both threads finish, must see all 200 calls under 200
    // different ids.
    const std::vector<CallRecord> kept = CallHistory(File()).Find("");
    EXPECT_EQ(kept.size(), 2u * kEach);
    std::set<std::int64_t> ids;
    for (const CallRecord& call : kept) ids.insert(call.id);
    EXPECT_EQ(ids.size(), kept.size());
}

}  // namespace
}  // namespace tallyprobe
