#pragma once
// The databases the ODBC tests read: the PostgreSQL and MariaDB servers that
// scripts/dbservers.sh started for this test run, and SQLite files through
// the SQLite ODBC driver.
#include <filesystem>
#include <string>
#include <vector>

namespace tallygate::test {

struct Dialect {
    std::string name;
    std::string connection;  // ODBC connection string
    // An SQL expression for a UTF-8 text, spelled in ASCII so the statement
    // itself survives any driver's narrow-text conversion.
    std::string (*text)(const std::string& utf8);
};

// Points the ODBC driver manager at the test run's data sources.
void UseTestDataSources();

// PostgreSQL, MariaDB, and SQLite through ODBC on a database file in folder.
std::vector<Dialect> Dialects(const std::filesystem::path& folder);

// Runs statements outside the code under test, failing the test on an error.
void Execute(const std::string& connection, const std::vector<std::string>& statements);

}  // namespace tallygate::test
