/*
 * Describes the three test databases, each with a connection string and a function that spells
 * UTF-8 text as an ASCII-only SQL expression by hex-encoding its bytes. It also runs setup
 * statements over plain ODBC, outside the code under test, and reports failures as test failures.
 * UseTestDataSources sets the driver manager's configuration paths and has to run before any
 * connection.
 */
#include "TestDatabases.h"

#include <cstdlib>
#include <iomanip>
#include <sstream>

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

namespace tallygate::test {

namespace {

std::string Hex(const std::string& bytes) {
    std::ostringstream hex;
    // Each byte becomes two lowercase hex digits. setw has to be set again for every byte, and
    // reading the bytes as unsigned char turns 0xe4 into "e4", not a negative number.
    for (const unsigned char byte : bytes) hex << std::hex << std::setw(2) << std::setfill('0') << int(byte);
    return hex.str();
}

// Each function wraps the same hex bytes and turns them back into text in that database's own
// syntax.
std::string PostgresText(const std::string& utf8) { return "convert_from(decode('" + Hex(utf8) + "', 'hex'), 'UTF8')"; }
std::string MariaText(const std::string& utf8) { return "CONVERT(X'" + Hex(utf8) + "' USING utf8mb4)"; }
std::string SqliteText(const std::string& utf8) { return "CAST(X'" + Hex(utf8) + "' AS TEXT)"; }

std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Only the first diagnostic record is read. The state is 5 characters plus a NUL, and longer
    // messages are cut to the buffer.
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

}  // namespace

void UseTestDataSources() {
    // TALLYGATE_DB_STATE is a string literal, so the odbc.ini path is joined at compile time.
    setenv("ODBCSYSINI", TALLYGATE_DB_STATE, 1);
    setenv("ODBCINI", TALLYGATE_DB_STATE "/odbc.ini", 1);
}

std::vector<Dialect> Dialects(const std::filesystem::path& folder) {
    // The order must stay PostgreSQL, MariaDB, SQLite, because the tests index this vector with
    // their parameter.
    return {
        {"PostgreSQL", "DSN=tallygate_pg", PostgresText},
        {"MariaDB", "DSN=tallygate_maria", MariaText},
        {"SQLite", "Driver=Tallygate SQLite;Database=" + (folder / "odbc.db").string(), SqliteText},
    };
}

void Execute(const std::string& connection, const std::vector<std::string>& statements) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // SQLDriverConnect takes a non-const buffer, so a copy of the connection string is passed.
    std::string text = connection;
    const SQLRETURN connected = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                                 nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // EXPECT, not ASSERT, so the handles are still freed after a failed connection. The statements
    // are skipped in that case.
    EXPECT_TRUE(SQL_SUCCEEDED(connected)) << Diagnostic(SQL_HANDLE_DBC, dbc);
    if (SQL_SUCCEEDED(connected)) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        for (std::string statement : statements) {
            const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS);
            // A statement that affects no rows may return SQL_NO_DATA, which counts as success
            // here.
            EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << statement << ": " << Diagnostic(SQL_HANDLE_STMT, stmt);
            // Closing any open cursor lets the same statement handle run the next statement after
            // one that returned rows, such as a SELECT.
            SQLCloseCursor(stmt);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace tallygate::test
