// The ODBC record source against real PostgreSQL and MariaDB servers and
// SQLite through its ODBC driver.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include <tallygate/Error.h>
#include <tallygate/OdbcRecordSource.h>

#include "TempDir.h"
#include "TestDatabases.h"

namespace tallygate::test {
namespace {

// Reads every row's fields so that an error at connection, on execution, on any fetch or while
// converting a row surfaces. It returns that Error's text, or "no error" when the whole result
// reads cleanly. Only tallygate's Error is caught, so any other exception still fails the test.
std::string ErrorOf(const std::string& connection, const std::string& select) {
    try {
        OdbcRecordSource rows(connection, select);
        for (; !rows.Eof(); rows.MoveNext()) rows.fields();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// The parameter indexes dialects_ and Name's array in the same order (0 PostgreSQL, 1 MariaDB, 2
// SQLite), so each test body runs once against each database.
class OdbcRecordSourceTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override { UseTestDataSources(); }

    // GetParam is 0, 1 or 2 in every instantiation below, so the index never passes the three
    // dialects.
    const Dialect& db() const { return dialects_[static_cast<std::size_t>(GetParam())]; }

    // A fresh table for this test alone: tests run at once share the servers.
    std::string Table(const std::string& columns, const std::vector<std::string>& inserts = {}) {
        // A parameterized test's name looks like "AnEmptyResultIsAtEofAndHasNoRecord/SQLite".
        // Cutting at '/' gives "t_AnEmptyResultIsAtEofAndHasNoRecord", which is the same for each
        // database and different for each test.
        const std::string name = std::string("t_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string table = name.substr(0, name.find('/'));
        // The table is dropped first, so a table left behind by an earlier run does not make
        // CREATE fail.
        std::vector<std::string> statements{"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (" + columns + ")"};
        for (const std::string& values : inserts) statements.push_back("INSERT INTO " + table + " VALUES (" + values + ")");
        Execute(db().connection, statements);
        return table;
    }

    // folder_ is declared before dialects_, so it exists when Dialects builds the SQLite path from
    // it. Members are initialized in declaration order.
    TempDir folder_;
    std::vector<Dialect> dialects_ = Dialects(folder_.path());
};

std::string Name(const testing::TestParamInfo<int>& info) {
    return std::array{"PostgreSQL", "MariaDB", "SQLite"}[static_cast<std::size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Databases, OdbcRecordSourceTest, testing::Values(0, 1, 2), Name);

// What only a database server has: a password, a connection to lose.
using OdbcServerTest = OdbcRecordSourceTest;
// SQLite is left out because parameter 2 has no server behind it.
INSTANTIATE_TEST_SUITE_P(Servers, OdbcServerTest, testing::Values(0, 1), Name);

struct TypeCase {
    std::string column;
    // Indexed by the test parameter, like expected and Dialects.
    std::array<const char*, 3> type;      // PostgreSQL, MariaDB, SQLite
    std::string value;                    // UTF-8 text, or an SQL literal when literal is set
    bool literal;
    std::array<const char*, 3> expected;  // nullptr: NULL
};

// Non-literal values go through db().text, so the statement carries only ASCII. The expected texts
// differ where a driver spells a value its own way: SQLite's NUMERIC column gives "0.1" for 0.10,
// and the 32-digit amount survives there only because its column is TEXT.
TEST_P(OdbcRecordSourceTest, EachTypeArrivesAsTheDatabasesOwnText) {
    const std::string tricky = "中文 \"引号\" 'quoted' & <b>; 😀";
    const std::vector<TypeCase> cases{
        {"name", {"VARCHAR(100)", "VARCHAR(100)", "VARCHAR(100)"}, tricky, false, {tricky.c_str(), tricky.c_str(), tricky.c_str()}},
        {"missing", {"VARCHAR(10)", "VARCHAR(10)", "VARCHAR(10)"}, "NULL", true, {nullptr, nullptr, nullptr}},
        {"big", {"BIGINT", "BIGINT", "BIGINT"}, "-9223372036854775807", true,
         {"-9223372036854775807", "-9223372036854775807", "-9223372036854775807"}},
        {"amount", {"NUMERIC(38,12)", "DECIMAL(38,12)", "TEXT"}, "'12345678901234567890.123456789012'", true,
         {"12345678901234567890.123456789012", "12345678901234567890.123456789012", "12345678901234567890.123456789012"}},
        {"cents", {"NUMERIC(10,2)", "DECIMAL(10,2)", "NUMERIC(10,2)"}, "0.10", true, {"0.10", "0.10", "0.1"}},
        {"day", {"DATE", "DATE", "DATE"}, "'2024-02-29'", true, {"2024-02-29", "2024-02-29", "2024-02-29"}},
        {"stamp", {"TIMESTAMP", "DATETIME", "TIMESTAMP"}, "'2024-02-29 23:59:58'", true,
         {"2024-02-29 23:59:58", "2024-02-29 23:59:58", "2024-02-29 23:59:58"}},
        {"flag", {"BOOLEAN", "BOOLEAN", "BOOLEAN"}, "TRUE", true, {"1", "1", "1"}},
    };
    const auto d = static_cast<std::size_t>(GetParam());
    std::string columns, values, select;
    // The column, value and select lists grow in step, so the single inserted row and the selected
    // fields follow the order of cases.
    for (const TypeCase& c : cases) {
        columns += (columns.empty() ? "" : ", ") + c.column + " " + c.type[d];
        // A literal is pasted as it stands, and NULL is one such literal. Other values are wrapped
        // as an ASCII expression for this database.
        values += (values.empty() ? "" : ", ") + (c.literal ? c.value : db().text(c.value));
        select += (select.empty() ? "" : ", ") + c.column;
    }
    const std::string table = Table(columns, {values});

    OdbcRecordSource rows(db().connection, "SELECT " + select + " FROM " + table);
    ASSERT_FALSE(rows.Eof());
    const auto fields = rows.fields();
    ASSERT_EQ(fields.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].column);
        EXPECT_EQ(fields[i].Name, cases[i].column);
        // A nullptr expectation means the field must be NULL. ToText is printed only to show what
        // came instead.
        if (cases[i].expected[d]) {
            EXPECT_EQ(fields[i].Value.ToText(), cases[i].expected[d]);
        } else {
            EXPECT_TRUE(fields[i].Value.IsNull()) << fields[i].Value.ToText();
        }
    }
    // The table holds one row, so one MoveNext must reach the end.
    rows.MoveNext();
    EXPECT_TRUE(rows.Eof());
}

TEST_P(OdbcRecordSourceTest, AWideRowKeepsEveryColumnInOrder) {
    std::string select;
    // The query has no FROM clause and lists 100 constant columns; for example c3 is 21. This
    // checks that both names and values keep their order.
    for (int i = 1; i <= 100; ++i) select += (i > 1 ? ", " : "") + std::to_string(i * 7) + " AS c" + std::to_string(i);
    OdbcRecordSource rows(db().connection, "SELECT " + select);
    const auto fields = rows.fields();
    ASSERT_EQ(fields.size(), 100u);
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(fields[i - 1].Name, "c" + std::to_string(i));
        EXPECT_EQ(fields[i - 1].Value.ToText(), std::to_string(i * 7));
    }
}

TEST_P(OdbcRecordSourceTest, AnEmptyResultIsAtEofAndHasNoRecord) {
    const std::string table = Table("id INTEGER");
    OdbcRecordSource rows(db().connection, "SELECT id FROM " + table);
    // An empty result starts at Eof. Reading fields or moving past the end raises Error, while
    // MoveFirst on it is allowed and stays at Eof.
    EXPECT_TRUE(rows.Eof());
    EXPECT_THROW(rows.fields(), Error);
    EXPECT_THROW(rows.MoveNext(), Error);
    rows.MoveFirst();
    EXPECT_TRUE(rows.Eof());
}

// 1,234 rows in blocks of 100: every block boundary is crossed, the last
// block is a short one, and MoveFirst reads it all again.
TEST_P(OdbcRecordSourceTest, RowsComeInOrderAcrossBlocksAndMoveFirstRereads) {
    const std::string query =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234) SELECT i FROM n ORDER BY i";
    // The third argument is the block size: 1,234 rows make twelve full blocks and one block of
    // 34.
    OdbcRecordSource rows(db().connection, query, 100);
    for (int pass = 0; pass < 2; ++pass) {
        int expected = 1;
        // expected counts up with each row, so after rows 1 to 1234 it stands at 1235.
        for (; !rows.Eof(); rows.MoveNext(), ++expected) {
            ASSERT_EQ(rows.fields().at(0).Value.ToText(), std::to_string(expected));
        }
        EXPECT_EQ(expected, 1235);
        // Rewinding at the end of the first pass lets the second pass check the same 1,234 rows
        // again.
        rows.MoveFirst();
    }
}

// Longer than any bound buffer: read in pieces.
TEST_P(OdbcRecordSourceTest, ALongTextArrivesWhole) {
    std::string longText;
    // Each piece is 4 bytes of "中&" plus the digits of i. That is 12,000 bytes plus 10,890 digits,
    // 22,890 bytes in all.
    for (int i = 0; i < 3000; ++i) longText += "中&" + std::to_string(i);
    // The second row is NULL, so a NULL read after a long multi-piece value is checked too.
    const std::string table = Table("id INTEGER, body TEXT", {"1, " + db().text(longText), "2, NULL"});
    OdbcRecordSource rows(db().connection, "SELECT id, body FROM " + table + " ORDER BY id");
    // fields is read without checking Eof because the table was just given two rows.
    EXPECT_EQ(rows.fields().at(1).Value.ToText(), longText);
    rows.MoveNext();
    EXPECT_TRUE(rows.fields().at(1).Value.IsNull());
}

TEST_P(OdbcRecordSourceTest, AFailingQueryRaisesTheDriversDiagnostic) {
    const std::string error = ErrorOf(db().connection, "SELECT nope FROM no_such_table");
    // The message must start with the reader's own prefix followed by a bracket, and must also
    // carry the driver's text that names the table.
    EXPECT_NE(error.find("ODBC record source: the query failed: ["), std::string::npos) << error;
    EXPECT_NE(error.find("no_such_table"), std::string::npos) << error;
}

TEST_P(OdbcRecordSourceTest, ABinaryColumnIsRefusedByName) {
    const std::array<const char*, 3> type{"BYTEA", "VARBINARY(10)", "BLOB"};
    // The table has no rows, so the refusal can come only from the column's type, before any value
    // is read.
    const std::string table = Table(std::string("id INTEGER, scan ") + type[static_cast<std::size_t>(GetParam())]);
    const std::string error = ErrorOf(db().connection, "SELECT id, scan FROM " + table);
    EXPECT_NE(error.find("column \"scan\" holds binary data"), std::string::npos) << error;
}

TEST_P(OdbcServerTest, AWrongPasswordIsRefusedWithoutShowingIt) {
    // The second spelling braces the value so its semicolon belongs to the password. "Wr0ng"
    // begins both passwords, so finding it anywhere would mean part of the password leaked.
    for (const std::string attribute : {"PWD=Wr0ngSecret;", "Password={Wr0ng;Secret}"}) {
        const std::string error = ErrorOf(db().connection + ";UID=tallytest;" + attribute, "SELECT 1");
        EXPECT_NE(error.find("cannot connect: ["), std::string::npos) << error;
        // The user name may appear in the error; only the password must be hidden.
        EXPECT_NE(error.find("tallytest"), std::string::npos) << error;
        EXPECT_EQ(error.find("Wr0ng"), std::string::npos) << error;
    }
}

// The server ends the session while the reader is between blocks: the next
// fetch fails with the driver's diagnostic instead of looking like the end.
// (MariaDB's driver has read the whole result before the first row is seen,
// so only PostgreSQL's, reading as it goes, can lose its connection here.)
using OdbcStreamingTest = OdbcRecordSourceTest;
// Only parameter 0, PostgreSQL, is run.
INSTANTIATE_TEST_SUITE_P(Streaming, OdbcStreamingTest, testing::Values(0), Name);

TEST_P(OdbcStreamingTest, ALostConnectionMidFetchRaises) {
    // 200,000 rows read 100 at a time leave the reader far from the end when the session is ended.
    OdbcRecordSource rows(db().connection,
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                          "SELECT pg_backend_pid() AS session, i FROM n",
                          100);
    // The session id of the connection doing the reading.
    const std::string id = rows.fields().at(0).Value.ToText();
    // Execute opens a separate connection to end the reader's session.
    Execute(db().connection, {"SELECT pg_terminate_backend(" + id + ")"});
    EXPECT_THROW(
        {
            for (; !rows.Eof(); rows.MoveNext()) rows.fields();
        },
        Error);
}

}  // namespace
}  // namespace tallygate::test
