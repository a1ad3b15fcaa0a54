#pragma once
// The rows of an SQLite query as a record source, so an application can push
// the result of a SELECT with two lines:
//
//     tallygate::SqliteRecordSource rows(db, "SELECT code, name FROM t_user");
//     crj.Data->Recordset->LoadRs(rows);
//
// Values map as INTEGER -> integer, REAL -> double, TEXT -> text,
// NULL -> Null and BLOB -> its bytes as text. Only statements that read are
// accepted. Every SQLite failure is raised as tallygate::Error.
#include <tallygate/Export.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <tallygate/RecordSource.h>

struct sqlite3;
struct sqlite3_stmt;

namespace tallygate {

class TALLYGATE_API SqliteRecordSource : public RecordSource {
public:
    // Reads from a connection of the caller's, which must stay open for the
    // life of this object.
    SqliteRecordSource(sqlite3* db, std::string_view sSelect);
    // Opens the database file read-only for the life of this object.
    SqliteRecordSource(const std::filesystem::path& dbFile, std::string_view sSelect);
    ~SqliteRecordSource() override;
    SqliteRecordSource(const SqliteRecordSource&) = delete;
    SqliteRecordSource& operator=(const SqliteRecordSource&) = delete;

    // Like an opened recordset, a new source already stands on its first
    // record; MoveFirst runs the query again only once the position has moved.
    void MoveFirst() override;
    bool Eof() const override;
    // The current record's columns; raises an error at EOF.
    std::vector<Field> fields() const override;
    // Raises an error at EOF, as moving past the end of a recordset does.
    void MoveNext() override;

private:
    struct CloseDb {
        void operator()(sqlite3* db) const;
    };
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };

    SqliteRecordSource(sqlite3* db, std::unique_ptr<sqlite3, CloseDb> ownedDb, std::string_view sSelect);
    void Step();

    sqlite3* db_;
    std::unique_ptr<sqlite3, CloseDb> ownedDb_;
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
    bool eof_ = true;
    bool onFirst_ = false;
};

}  // namespace tallygate
