/*
 * Stores JSON rows in a table named after the action. The table is created, or widened with TEXT
 * columns, to hold every member name in the rows. Each row is then inserted through one prepared
 * statement. Names are compared regardless of ASCII case, as SQLite does, and every failure is
 * reported as SqlError on the given connection.
 */
#include "RecordStore.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <WebApi.h>

#include "Sqlite.h"

namespace tallysim {

namespace {

using tallygate::Database;
using tallygate::Json;
using tallygate::QuoteIdentifier;
using tallygate::SqlError;
using tallygate::Statement;

// SQLite compares column names without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b) {
    // The four-iterator form makes names of different lengths unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, name); });
}

void CheckName(std::string_view name) {
    // Empty or NUL-containing names are rejected before any SQL text is built from them.
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        throw SqlError("record member names must be non-empty and free of NUL characters");
    }
}

// Every member name of every row, in order of first appearance.
std::vector<std::string> ColumnsOf(const Json& rows) {
    std::vector<std::string> columns;
    for (const Json& row : rows) {
        if (!row.is_object()) throw SqlError("every Recordset row must be a JSON object");
        for (const auto& [name, value] : row.items()) {
            CheckName(name);
            // Duplicates that differ only in case collapse to the first spelling: rows {"Qty":1}
            // and {"qty":2} give one column "Qty".
            if (!Contains(columns, name)) columns.push_back(name);
        }
    }
    // Reached when every row is an empty object.
    if (columns.empty()) throw SqlError("the Recordset rows have no members to store");
    return columns;
}

std::vector<std::string> ExistingColumns(Database& db, std::string_view table) {
    Statement stmt = db.Prepare("SELECT name FROM pragma_table_info(?)");
    stmt.BindText(1, table);
    std::vector<std::string> names;
    while (stmt.Step()) names.push_back(stmt.ColumnText(0));
    return names;
}

void EnsureTable(Database& db, std::string_view table, const std::vector<std::string>& columns) {
    const std::string quotedTable = QuoteIdentifier(table);
    std::vector<std::string> existing = ExistingColumns(db, table);
    if (existing.empty()) {
        std::string sql = "CREATE TABLE " + quotedTable + " (";
        for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + QuoteIdentifier(columns[i]) + " TEXT";
        db.Execute((sql + ")").c_str());
        return;
    }
    for (const std::string& column : columns) {
        // Existing columns the rows lack are left in place; the insert names only the rows'
        // columns, so those get their default.
        if (Contains(existing, column)) continue;
        db.Execute(("ALTER TABLE " + quotedTable + " ADD COLUMN " + QuoteIdentifier(column) + " TEXT").c_str());
    }
}

Statement PrepareInsert(Database& db, std::string_view table, const std::vector<std::string>& columns) {
    std::string names;
    std::string marks;
    for (const std::string& column : columns) {
        names += (names.empty() ? "" : ", ") + QuoteIdentifier(column);
        marks += marks.empty() ? "?" : ", ?";
    }
    return db.Prepare("INSERT INTO " + QuoteIdentifier(table) + " (" + names + ") VALUES (" + marks + ")");
}

const Json* MemberNamed(const Json& row, std::string_view name) {
    for (auto it = row.begin(); it != row.end(); ++it) {
        // The first case-insensitive match wins, so of {"A":1,"a":2} only one value is stored.
        if (SameName(it.key(), name)) return &*it;
    }
    return nullptr;
}

void InsertRow(Statement& insert, const std::vector<std::string>& columns, const Json& row) {
    // Reset clears the previous row's step so the same statement can be reused for every row.
    insert.Reset();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const Json* member = MemberNamed(row, columns[i]);
        // A missing member and a JSON null both become SQL NULL; any other value is stored as
        // text.
        if (!member || member->is_null()) {
            insert.BindNull(index);
        } else {
            insert.BindText(index, tallygate::ValueText(*member));
        }
    }
    insert.Step();
}

}  // namespace

std::size_t StoreRecords(Database& db, std::string_view table, const Json& rows) {
    if (!rows.is_array()) throw SqlError("\"Recordset\" must be an array");
    // An empty array returns 0 before the name is checked and creates no table.
    if (rows.empty()) return 0;
    CheckName(table);
    const std::vector<std::string> columns = ColumnsOf(rows);
    EnsureTable(db, table, columns);
    Statement insert = PrepareInsert(db, table, columns);
    for (const Json& row : rows) InsertRow(insert, columns, row);
    // Either every row was inserted or an exception left earlier, so the count equals the array's
    // size.
    return rows.size();
}

}  // namespace tallysim
