/*
 * Checks SqliteRecordSource, which runs one query over an open SQLite handle or a database file,
 * and CRJRecordSet::LoadRs, which appends each row of a source as a record of text values. The
 * fixture builds a three-row table in a temporary folder and registers fail_at, so a query can
 * fail after some rows have been read. A source starts on its first row: fields reads the current
 * row, MoveNext advances, and once Eof is reached both throw Error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <sqlite3.h>

#include <tallygate/CRJRecordSet.h>
#include <tallygate/Error.h>
#include <tallygate/SqliteRecordSource.h>

#include "SwitchesFixture.h"
#include "TempDir.h"

namespace tallygate {
namespace {

// fail_at(n, k) raises an SQLite error once n reaches k, so a query can break
// part-way through its rows.
void FailAt(sqlite3_context* context, int, sqlite3_value** args) {
    // Fails once the first integer argument reaches the second. The -1 length lets SQLite read the
    // message up to its terminating zero.
    if (sqlite3_value_int(args[0]) >= sqlite3_value_int(args[1])) {
        sqlite3_result_error(context, "broken on purpose", -1);
    } else {
        sqlite3_result_int(context, 0);
    }
}

class SqliteSourceTest : public test::CustdataTest {
protected:
    void SetUp() override {
        CustdataTest::SetUp();
        // The database is a file inside folder_, so the read-only test can open it again by path.
        ASSERT_EQ(sqlite3_open((folder_.path() / "data.db").c_str(), &db_), SQLITE_OK);
        Exec(R"(CREATE TABLE t(id INTEGER, name TEXT, amount REAL, note TEXT, pic BLOB);
                INSERT INTO t VALUES (1, 'Ann', 12.5, 'first', x'414243');
                INSERT INTO t VALUES (2, '中文', -3.0, NULL, NULL);
                INSERT INTO t VALUES (3, '', 0.1, 'third', x'');)");
        // fail_at is registered on this connection only, with two arguments, UTF-8 text and no
        // user data.
        ASSERT_EQ(sqlite3_create_function(db_, "fail_at", 2, SQLITE_UTF8, nullptr, FailAt, nullptr, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override {
        // The handle is closed here, before folder_ is destroyed with the fixture.
        sqlite3_close(db_);
        CustdataTest::TearDown();
    }
    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    test::TempDir folder_;
    sqlite3* db_ = nullptr;
};

TEST_F(SqliteSourceTest, MapsEachStorageClassToItsValue) {
    SqliteRecordSource source(db_, "SELECT id, name, amount, note, pic FROM t ORDER BY id");
    const auto first = source.fields();
    ASSERT_EQ(first.size(), 5U);
    EXPECT_EQ(first[0].Name, "id");
    // INTEGER, TEXT and REAL columns map to an integer, a text and a double Variant, and the
    // BLOB's bytes come back as a text Variant.
    EXPECT_EQ(first[0].Value, Variant(1));
    EXPECT_EQ(first[1].Value, Variant("Ann"));
    EXPECT_EQ(first[2].Value, Variant(12.5));
    EXPECT_EQ(first[3].Value, Variant("first"));
    EXPECT_EQ(first[4].Value, Variant("ABC"));
    source.MoveNext();
    // A NULL column maps to Variant(Null), not to an empty text.
    EXPECT_EQ(source.fields()[3].Value, Variant(Null));
    source.MoveNext();
    source.MoveNext();
    // Three MoveNext calls step past the last of the three rows, so the source is at Eof and any
    // further read throws.
    EXPECT_TRUE(source.Eof());
    EXPECT_THROW(source.fields(), Error);
    EXPECT_THROW(source.MoveNext(), Error);
}

TEST_F(SqliteSourceTest, LoadsEveryRecordAsTextTwiceInARow) {
    CRJRecordSet rows;
    SqliteRecordSource source(db_, "SELECT id, name, amount, note FROM t ORDER BY id");
    rows.LoadRs(source);
    // The second load appends the same three rows again, so each load starts over from the first
    // row.
    rows.LoadRs(source);
    const char* once = R"({"id":"1","name":"Ann","amount":"12.5","note":"first"},)"
                       R"({"id":"2","name":"中文","amount":"-3","note":""},)"
                       R"({"id":"3","name":"","amount":"0.1","note":"third"})";
    // Values go through their text form: -3.0 is written as "-3" and the NULL note as "".
    EXPECT_EQ(rows.toString(), std::string("[") + once + "," + once + "]");
    // With both switches off, a NULL value still gets its field, so record 2 has all four.
    EXPECT_EQ(rows.Item(2)->Count(), 4);
}

TEST_F(SqliteSourceTest, NoValNoFieldLoadsNoFieldForAnEmptyValue) {
    SetSwitches(true, false);
    CRJRecordSet rows;
    SqliteRecordSource source(db_, "SELECT name, note FROM t ORDER BY id");
    rows.LoadRs(source);
    ASSERT_EQ(rows.Count(), 3);
    // Row 2 has a NULL note and row 3 an empty name, so each keeps a single field under
    // NoValNoField.
    EXPECT_EQ(rows.Item(2)->Count(), 1);
    EXPECT_EQ(rows.Item(3)->Count(), 1);
    EXPECT_EQ(rows.Item(3)->Item(1)->Name, "note");
}

TEST_F(SqliteSourceTest, EmptyResultChangesNothing) {
    CRJRecordSet rows;
    rows.Add()->Add("kept", "yes");
    SqliteRecordSource source(db_, "SELECT id FROM t WHERE id > 100");
    // With no matching rows the source is at Eof from the start, and LoadRs appends nothing while
    // keeping the rows already there.
    EXPECT_TRUE(source.Eof());
    rows.LoadRs(source);
    EXPECT_EQ(rows.toString(), R"([{"kept":"yes"}])");
}

TEST_F(SqliteSourceTest, FailureMidWayKeepsTheRowsLoadedAndReachesTheCaller) {
    CRJRecordSet rows;
    // No ORDER BY: a sort would evaluate every row before the first one comes.
    SqliteRecordSource source(db_, "SELECT id, fail_at(id, 3) AS f FROM t");
    // The inner catch checks that the SQLite message is carried in the Error text, then rethrows
    // so that EXPECT_THROW still sees the Error.
    EXPECT_THROW(
        {
            try {
                rows.LoadRs(source);
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("broken on purpose"), std::string::npos) << e.what();
                throw;
            }
        },
        Error);
    // fail_at(3, 3) fails on the third row, and the two rows loaded before it stay in the set.
    EXPECT_EQ(rows.toString(), R"([{"id":"1","f":"0"},{"id":"2","f":"0"}])");
}

TEST_F(SqliteSourceTest, OpensAFileReadOnlyAndAcceptsOnlyQueries) {
    const auto file = folder_.path() / "data.db";
    CRJRecordSet rows;
    // Given a file path, the source opens the file itself and loads only the matching row.
    SqliteRecordSource source(file, "SELECT id FROM t WHERE id = 2");
    rows.LoadRs(source);
    EXPECT_EQ(rows.toString(), R"([{"id":"2"}])");

    // A DELETE through a file source, an unknown table, an empty statement, a missing file and a
    // null handle each throw Error when the source is constructed.
    EXPECT_THROW(SqliteRecordSource(file, "DELETE FROM t"), Error);
    EXPECT_THROW(SqliteRecordSource(db_, "SELECT nothing FROM nowhere"), Error);
    EXPECT_THROW(SqliteRecordSource(db_, ""), Error);
    EXPECT_THROW(SqliteRecordSource(folder_.path() / "missing.db", "SELECT 1"), Error);
    EXPECT_THROW(SqliteRecordSource(static_cast<sqlite3*>(nullptr), "SELECT 1"), Error);
}

}  // namespace
}  // namespace tallygate
