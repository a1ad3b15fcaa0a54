// tallygate push end to end: the real program reading real PostgreSQL and
// SQLite databases and pushing into the real simulator.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <tallygate/Json.h>

#include "CliRun.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "TestDatabases.h"

// environ lets posix_spawn hand the child this process's environment, including the
// TALLYGATE_STORE value set in the test.
extern char** environ;

namespace tallygate::test {
namespace {

using namespace std::chrono_literals;

std::string Numbers(int count) {
    // generate_series is PostgreSQL's, which matches the DSN=tallygate_pg source that Push uses.
    // Row i has id i and name "row i".
    return "SELECT i AS id, 'row ' || i AS name FROM generate_series(1, " + std::to_string(count) + ") i ORDER BY i";
}

class PushCommandTest : public testing::Test {
protected:
    void SetUp() override {
        UseTestDataSources();
        // The CLI is given its channel, the simulator's port and an account database before each
        // test. An ASSERT failure here stops the test before it runs.
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"Channel", "1"}, {"APISvrPort", std::to_string(sim_.port())}, {"AccountDB", "RURIRA_Verova"}}) {
            const CliResult result = cli_.Run({"config", "set", key, value});
            ASSERT_EQ(result.status, 0) << result.err;
        }
    }

    // count(*), count(distinct id), min(id), max(id) of the action's table;
    // empty when the simulator has no such table.
    Json Stored(const std::string& action) {
        // The action is quoted as an identifier, and id is cast to integer so that min and max
        // compare numbers, not text.
        const CliResult result = cli_.Run(
            {"--json", "get-data",
             "select count(*) as n, count(distinct id) as ids, min(cast(id as integer)) as lo, max(cast(id as integer)) as hi from \"" +
                 action + "\""});
        // A failed query means the simulator has no such table, and the caller gets a null Json.
        // The dry-run test relies on this.
        if (result.status != 0) return Json();
        return Json::parse(result.out).at(0);
    }

    std::vector<std::string> Push(const std::string& query, const std::string& action,
                                  const std::vector<std::string>& more = {}) const {
        // The program name is not included; CliRunner or argv supplies it.
        std::vector<std::string> args{"push", "--odbc", "DSN=tallygate_pg", "--query", query, "--action", action};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    TempDir folder_;
    // sim_ keeps its data under folder_, so folder_ must be declared, and built, first.
    tallysim::test::SimProcess sim_{folder_.path() / "data"};
    CliRunner cli_{folder_.path()};
};

TEST_F(PushCommandTest, AHundredThousandRowsLandExactlyOnce) {
    const CliResult result = cli_.Run(Push(Numbers(100000), "Bulk"));
    ASSERT_EQ(result.status, 0) << result.err;
    // n equal to ids shows no row was stored twice; lo and hi show no row is missing at either
    // end.
    EXPECT_EQ(Stored("Bulk"), (Json{{"n", 100000}, {"ids", 100000}, {"lo", 1}, {"hi", 100000}}));
    // Not a terminal: one plain line a batch, then the summary.
    EXPECT_NE(result.err.find("100000/100000 rows, "), std::string::npos) << result.err;
    // 100,000 rows in 20 batches shows a default batch size of 5,000.
    EXPECT_NE(result.err.find(" rows/s, time left 0:00 (batch 20 acknowledged)\npushed 100000 rows in 20 batches\n"),
              std::string::npos)
        << result.err;
}

// Killed while a batch is on its way (the simulator holds that request),
// then run again with the same checkpoint: every row is there, no batch
// more than once, and the second run named the rows that were in flight.
TEST_F(PushCommandTest, AKilledRunContinuesFromItsCheckpoint) {
    const std::filesystem::path checkpoint = folder_.path() / "push.checkpoint";
    // With batches of 1,000, the 20,000 rows make 20 batches.
    const std::vector<std::string> args = Push(Numbers(20000), "Resumed", {"--batch", "1000", "--checkpoint", checkpoint});
    // The spawned program runs outside CliRunner, so it is pointed here at the settings store in
    // the test folder.
    setenv("TALLYGATE_STORE", (folder_.path() / "settings.db").c_str(), 1);
    // posix_spawn takes non-const pointers. The strings in args outlive the spawn, and the array
    // ends with the required nullptr.
    std::vector<char*> argv{const_cast<char*>(TALLYGATE_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TALLYGATE_CLI, nullptr, nullptr, argv.data(), environ), 0);

    // Once three batches are acknowledged, the next request waits 5 s at
    // the simulator: the run is killed with that batch in flight.
    const auto acknowledged = [&checkpoint] {
        std::ifstream file(checkpoint);
        // Parsing without exceptions turns a missing or half-written checkpoint into a discarded
        // value. That reads as 0 rows instead of throwing.
        const Json saved = Json::parse(file, nullptr, false);
        return saved.is_object() ? saved.value("rows", 0) : 0;
    };
    // The loop polls until at least three batches of 1,000 rows are acknowledged, and gives up
    // after 30 s.
    for (const auto end = std::chrono::steady_clock::now() + 30s; acknowledged() < 3000;) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "no batch acknowledged";
        std::this_thread::sleep_for(5ms);
    }
    // From here on, the simulator holds each request for 5 s, so the next batch is still in flight
    // when the run is killed.
    const auto armed = sim_.Post("/_sim/fault", R"({"kind":"delay","ms":5000})");
    ASSERT_TRUE(armed && armed->status == 200);
    // The 300 ms gives the program time to send its next batch into the delay.
    std::this_thread::sleep_for(300ms);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The child must have died by the signal, not finished on its own.
    ASSERT_TRUE(WIFSIGNALED(status));
    // The number of rows acknowledged before the kill is what the rerun must continue after.
    const int before = acknowledged();
    ASSERT_LT(before, 20000);

    const CliResult rerun = cli_.Run(args);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    // rfind at position 0 checks that stderr starts with this line. For example, with before =
    // 4000 it must read "continuing after row 4000; rows 4001 to 5000 may have been sent…".
    EXPECT_EQ(rerun.err.rfind("continuing after row " + std::to_string(before) + "; rows " + std::to_string(before + 1) +
                                  " to " + std::to_string(before + 1000) + " may have been sent by the run that ended",
                              0),
              0u)
        << rerun.err;
    const Json stored = Stored("Resumed");
    EXPECT_EQ(stored["ids"], 20000);
    EXPECT_EQ(stored["lo"], 1);
    EXPECT_EQ(stored["hi"], 20000);
    // The in-flight batch may have reached the simulator too, so at most one batch of 1,000 rows
    // may be stored twice. All 20,000 ids must still be present.
    EXPECT_LE(stored["n"].get<int>() - 20000, 1000) << stored;
}

// The database fails while the fourth batch is read (division by zero at
// row 15001): the run ends saying what was acknowledged, and the checkpoint
// keeps exactly that.
TEST_F(PushCommandTest, ADatabaseFailureMidRunKeepsTheAcknowledgedRows) {
    const std::filesystem::path checkpoint = folder_.path() / "push.checkpoint";
    // No ORDER BY: a sort would meet the failing row before the first fetch.
    const CliResult result = cli_.Run(Push("SELECT i AS id, 1 / (15001 - i) AS x FROM generate_series(1, 20000) i",
                                           "Broken", {"--checkpoint", checkpoint}));
    // Status 1 marks a failure during the run; usage errors below give 2.
    EXPECT_EQ(result.status, 1);
    // 22012 is the SQL standard's state for division by zero, as passed on from the driver.
    EXPECT_NE(result.err.find("[22012]"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("; 15000 rows were acknowledged before; the checkpoint keeps 15000 acknowledged rows: "
                              "run again to continue\n"),
              std::string::npos)
        << result.err;
    std::ifstream file(checkpoint);
    // -1 stands in when the checkpoint has no "rows" member, so a missing value cannot pass as
    // 15,000.
    EXPECT_EQ(Json::parse(file, nullptr, false).value("rows", -1), 15000);
    EXPECT_EQ(Stored("Broken")["ids"], 15000);
}

TEST_F(PushCommandTest, ADryRunShowsTheFirstBatchAndSendsNothing) {
    const std::filesystem::path file = folder_.path() / "rows.db";
    sqlite3* db = nullptr;
    // The SQLite file is written directly, without the code under test, with seven rows whose
    // names carry non-ASCII text.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t (id INTEGER, name TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 7) "
                           "INSERT INTO t SELECT i, '名' || i FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Batches of 3 split the 7 rows into 3 + 3 + 1. The dry run prints the first batch to stdout
    // as JSON.
    const CliResult result = cli_.Run({"push", "--sqlite", file.string(), "--query", "SELECT id, name FROM t ORDER BY id",
                                       "--action", "Dry", "--batch", "3", "--dry-run"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json custdata = Json::parse(result.out);
    EXPECT_EQ(custdata["Data"]["Action"], "Dry");
    // The values arrive as strings, so id 1 is "1".
    EXPECT_EQ(custdata["Data"]["Recordset"],
              (Json{{{"id", "1"}, {"name", "名1"}}, {{"id", "2"}, {"name", "名2"}}, {{"id", "3"}, {"name", "名3"}}}));
    EXPECT_EQ(result.err, "dry run: 7 rows in 3 batches of at most 3 rows; nothing was sent\n");
    // Nothing reached the simulator: there is no table for the action, and no line naming it in
    // the simulator's error output.
    EXPECT_TRUE(Stored("Dry").is_null());
    EXPECT_EQ(sim_.ErrorOutput().find("action=Dry"), std::string::npos) << sim_.ErrorOutput();
}

TEST_F(PushCommandTest, WrongUsageIsRefusedBeforeAnythingIsRead) {
    // Each case breaks one rule. The batch size accepts 1 to 32767 in both the "--batch N" and
    // "--batch=N" forms, and --dry-run is refused on a command other than push.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"push", "--query", "SELECT 1", "--action", "A"}, "push needs one of --odbc and --sqlite"},
        {{"push", "--odbc", "DSN=x", "--sqlite", "f", "--query", "SELECT 1", "--action", "A"},
         "push needs one of --odbc and --sqlite"},
        {{"push", "--odbc", "DSN=x", "--action", "A"}, "push needs --query SELECT"},
        {{"push", "--odbc", "DSN=x", "--query", "SELECT 1"}, "push needs --action ACTION"},
        {{"push", "--odbc", "DSN=x", "--query", "SELECT 1", "--action", "A", "--batch", "32768"},
         "--batch takes a number of rows from 1 to 32767, not \"32768\""},
        {{"push", "--odbc", "DSN=x", "--query", "SELECT 1", "--action", "A", "--batch=0"},
         "--batch takes a number of rows from 1 to 32767, not \"0\""},
        {{"acct-list", "--dry-run"}, "option --dry-run belongs to the push command"},
    };
    for (const auto& [args, message] : cases) {
        const CliResult result = cli_.Run(args);
        // Status 2 marks a usage error. The message must start stderr, behind the program name.
        EXPECT_EQ(result.status, 2) << message;
        EXPECT_EQ(result.err.rfind("tallygate: " + message + "\n", 0), 0u) << result.err;
    }
}

}  // namespace
}  // namespace tallygate::test
