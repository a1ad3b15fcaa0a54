#pragma once
// The rows of a query on any database with an ODBC driver (PostgreSQL,
// MariaDB/MySQL, SQL Server, SQLite ...) as a record source, through the
// unixODBC driver manager:
//
//     tallygate::OdbcRecordSource rows("DSN=books", "SELECT code, name FROM t_user ORDER BY code");
//     crj.Data->Recordset->LoadRs(rows);
//
// Column names are the driver's. Every value arrives as the database's own
// text of it, read as UTF-16 and handed on as UTF-8 (so ANSI and wide
// drivers alike give the same text): numbers in the database's decimal form,
// never through a floating-point number; dates and timestamps as ISO text
// ("2024-03-01", "2024-03-01 08:30:00"); Booleans as the driver writes them
// ("1"/"0" or "true"/"false"); NULL as Null. A binary column (bytea, BLOB,
// VARBINARY) is refused when the query runs, naming the column.
//
// Rows are fetched in blocks of up to blockRows (array fetch); only the
// current block is held, never the whole result. Some drivers keep a whole
// result in their own memory: PostgreSQL's does unless the connection
// string says "UseDeclareFetch=1"; MariaDB's (Connector/ODBC 3.1) always
// reads the whole result when the query runs.
//
// Every failure (connecting, the query, a fetch, a lost connection) is
// raised as tallygate::Error carrying each ODBC diagnostic as
// "[SQLSTATE] text". The password of the connection string never appears in
// an error.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include <tallygate/Export.h>
#include <tallygate/RecordSource.h>

namespace tallygate {

class TALLYGATE_API OdbcRecordSource : public RecordSource {
public:
    static constexpr std::size_t kDefaultBlockRows = 500;

    // Connects with the ODBC connection string and runs the SELECT.
    OdbcRecordSource(std::string_view connectionString, std::string_view sSelect,
                     std::size_t blockRows = kDefaultBlockRows);
    ~OdbcRecordSource() override;
    OdbcRecordSource(const OdbcRecordSource&) = delete;
    OdbcRecordSource& operator=(const OdbcRecordSource&) = delete;

    // A new source stands on its first record; MoveFirst runs the query
    // again only once the position has moved.
    void MoveFirst() override;
    bool Eof() const override;
    // The current record's columns; raises an error at EOF.
    std::vector<Field> fields() const override;
    // Raises an error at EOF, as moving past the end of a recordset does.
    void MoveNext() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tallygate
