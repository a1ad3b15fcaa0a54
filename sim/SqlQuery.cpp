#include "SqlQuery.h"

#include "Sqlite.h"

namespace tallysim {

namespace {

using tallygate::Json;

std::string HexText(const unsigned char* bytes, int size) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < size; ++i) {
        hex += kHex[bytes[i] >> 4];
        hex += kHex[bytes[i] & 0x0F];
    }
    return hex;
}

Json ColumnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(stmt, column);
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
        case SQLITE_NULL: return nullptr;
        case SQLITE_BLOB:
            return HexText(static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column)),
                           sqlite3_column_bytes(stmt, column));
        default:
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
}

Json RowObject(sqlite3_stmt* stmt) {
    Json row = Json::object();
    for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
        row[sqlite3_column_name(stmt, column)] = ColumnValue(stmt, column);
    }
    return row;
}

// A second statement could write (or hide behind a harmless first one), so
// the text must hold exactly one.
Statement PrepareSingleReadOnly(Database& db, std::string_view sql) {
    std::string_view tail;
    Statement stmt = db.Prepare(sql, &tail);
    if (stmt.empty()) throw SqlError("no SQL statement given");
    if (!db.Prepare(tail).empty()) throw SqlError("only one SQL statement may be given");
    if (!sqlite3_stmt_readonly(stmt.handle())) throw SqlError("only read-only statements may be run here");
    return stmt;
}

}  // namespace

Json RunReadOnlyQuery(const std::filesystem::path& file, std::string_view sql) {
    Database db(file, SQLITE_OPEN_READONLY);
    // ATTACH counts as read-only but would let the SQL text name any file.
    sqlite3_limit(db.handle(), SQLITE_LIMIT_ATTACHED, 0);
    Statement stmt = PrepareSingleReadOnly(db, sql);
    Json rows = Json::array();
    while (stmt.Step()) rows.push_back(RowObject(stmt.handle()));
    return rows;
}

}  // namespace tallysim
