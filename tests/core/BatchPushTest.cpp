// Batched pushes of a record source against the real simulator.
#include <string>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <tallygate/BatchPush.h>
#include <tallygate/Error.h>
#include <tallygate/Settings.h>
#include <tallygate/SqliteRecordSource.h>

#include "ScratchStore.h"
#include "SimProcess.h"
#include "TempDir.h"

namespace tallygate::test {
namespace {

class BatchPushTest : public testing::Test {
protected:
    // Points the working settings at the simulator's port and account set. Then writes twelve
    // rows, ids 1 to 12 with non-ASCII names, into rows.db in the test's folder.
    void SetUp() override {
        WriteWorkingSetting("Channel", "1");
        WriteWorkingSetting("AccountDB", "RURIRA_Verova");
        WriteWorkingSetting("APISvrPort", std::to_string(sim_.port()));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder_.path() / "rows.db").c_str(), &db), SQLITE_OK);
        std::string sql = "CREATE TABLE r (id INTEGER, name TEXT);";
        for (int i = 1; i <= 12; ++i) sql += "INSERT INTO r VALUES (" + std::to_string(i) + ", '行" + std::to_string(i) + "');";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Each call gives a fresh source over the same file, ordered by id so batch contents are
    // predictable.
    SqliteRecordSource Rows() const { return SqliteRecordSource(folder_.path() / "rows.db", "SELECT id, name FROM r ORDER BY id"); }

    // The ids stored in the simulator's table for action, in order.
    std::string Stored(const std::string& action) {
        Json answer;
        std::string error;
        // Ordering by rowid returns the ids in the order the simulator stored them. action is used
        // as a table name in double quotes.
        EXPECT_TRUE(CSync().GetData("select group_concat(id) as ids from (select id from \"" + action + "\" order by rowid)",
                                    &answer, &error))
            << error;
        return answer.at(0).value("ids", "");
    }

    TempDir folder_;
    ScratchStore store_;
    // Declared after folder_, so the simulator's data folder exists first and the simulator stops
    // before that folder is removed.
    tallysim::test::SimProcess sim_{folder_.path() / "data"};
};

TEST_F(BatchPushTest, EveryRowGoesOnceInBatchesWithProgressAfterEach) {
    auto rows = Rows();
    CSync sync;
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    // Twelve rows in batches of five go as 5, 5 and 2. Progress therefore reports rowsDone 5, 10
    // and 12 after batches 1, 2 and 3, and returning true lets the run go on.
    const BatchOutcome outcome = BatchPush(rows, "BatchRows", 5).Run(sync, [&seen](const BatchProgress& progress) {
        seen.emplace_back(progress.rowsDone, progress.batch);
        return true;
    });
    EXPECT_TRUE(outcome.ok) << outcome.sErrMsg;
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.rowsDone, 12);
    EXPECT_EQ(outcome.batches, 3);
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 1}, {10, 2}, {12, 3}}));
    EXPECT_EQ(Stored("BatchRows"), "1,2,3,4,5,6,7,8,9,10,11,12");
}

TEST_F(BatchPushTest, SkippedRowsAreNotSentAndAStopEndsAfterThatBatch) {
    auto rows = Rows();
    CSync sync;
    BatchPush push(rows, "Resumed", 4);
    // Skip returns how many rows it passed over; those rows are neither sent nor counted in
    // rowsDone.
    EXPECT_EQ(push.Skip(3), 3);
    // Returning false after the first batch of four ends the run as stopped yet ok, so only ids 4
    // to 7 arrive.
    const BatchOutcome outcome = push.Run(sync, [](const BatchProgress&) { return false; });
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.rowsDone, 4);
    EXPECT_EQ(Stored("Resumed"), "4,5,6,7");
}

TEST_F(BatchPushTest, AFailedBatchEndsTheRunAndSaysWhatWasAcknowledged) {
    // With this setting, an HTTP error status fails the batch.
    WriteWorkingSetting("FailFastOnHttpError", "True");
    auto rows = Rows();
    CSync sync;
    const BatchOutcome outcome = BatchPush(rows, "Failing", 5).Run(sync, [this](const BatchProgress&) {
        // After batch 1 is acknowledged, the callback arms a 500 fault in the simulator so that
        // batch 2 fails. The run goes on only if arming worked.
        const auto armed = sim_.Post("/_sim/fault", R"({"kind":"status","status":500})");
        return armed && armed->status == 200;
    });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.rowsDone, 5);
    EXPECT_EQ(outcome.batches, 1);
    // rfind from position 0 is a starts-with check. The message names the failed batch and the 5
    // acknowledged rows before the server's reason.
    EXPECT_EQ(outcome.sErrMsg.rfind("batch 2 failed after 5 rows were acknowledged: ", 0), 0u) << outcome.sErrMsg;
    EXPECT_EQ(Stored("Failing"), "1,2,3,4,5");
}

TEST_F(BatchPushTest, ABatchHoldsOneTo32767Rows) {
    auto rows = Rows();
    // Sizes of zero, below zero or above kMaxRows throw Error at construction, while kMaxRows
    // itself is accepted.
    for (const std::int32_t size : {0, -1, 32768}) EXPECT_THROW(BatchPush(rows, "Sized", size), Error) << size;
    EXPECT_NO_THROW(BatchPush(rows, "Sized", BatchPush::kMaxRows));
}

}  // namespace
}  // namespace tallygate::test
