/*
 * Reads the rows of one SELECT through ODBC and serves them as records of named text values, one
 * current row at a time, moving forward only. The constructor connects, asks for a forward-only
 * cursor, executes, describes and binds the columns, then fetches the first block. MoveNext walks
 * through a fetched block and fetches the next one once it runs out; MoveFirst runs the query
 * again unless the source still stands on its first row. When every column's display size is at
 * most 4000 characters, the columns are bound as wide-character arrays and many rows come per
 * fetch; otherwise each row is read column by column with SQLGetData. Error texts have the
 * connection string's password values masked.
 */
#include <tallygate/OdbcRecordSource.h>

#include <algorithm>
#include <cctype>
#include <string>

#include <sql.h>
#include <sqlext.h>

#include <tallygate/Error.h>

#include "TextHelpers.h"
#include "ThreadContext.h"

namespace tallygate {

namespace {

using WideText = std::basic_string<SQLWCHAR>;

// A column wider than this many characters is read piece by piece with
// SQLGetData instead of through a bound buffer.
constexpr SQLLEN kWidestBoundColumn = 4000;
// Bound buffers of one block take at most this many bytes; wide rows get
// fewer rows a block.
constexpr std::size_t kBlockBytes = 8u << 20;

// Decodes UTF-8 by its lead byte: below 0x80 is one byte, below 0xE0 two, below 0xF0 three,
// otherwise four. Code points from 0x10000 up become a surrogate pair: U+1F600 gives 0xF600 after
// the subtraction, so the pair is 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
WideText Utf16(std::string_view text) {
    WideText wide;
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        // A sequence cut off by the end of the text takes only the bytes that are present.
        for (int k = 1; k <= extra && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.push_back(static_cast<SQLWCHAR>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<SQLWCHAR>(0xDC00 + (code & 0x3FF)));
        } else {
            wide.push_back(static_cast<SQLWCHAR>(code));
        }
    }
    return wide;
}

// Joins a high surrogate that is followed by a low one into one code point, so D83D DE00 becomes
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any other unit is passed to AppendUtf8 as it stands.
std::string Utf8(const SQLWCHAR* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        AppendUtf8(out, code);
    }
    return out;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter keeps bytes above 0x7F from reaching std::tolower as negative
    // values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// The values of the PWD and Password attributes of a connection string
// ("PWD=secret;" or "PWD={sec;ret}").
std::vector<std::string> Passwords(std::string_view connection) {
    std::vector<std::string> secrets;
    std::size_t at = 0;
    while (at < connection.size()) {
        const std::size_t equals = connection.find('=', at);
        if (equals == std::string_view::npos) break;
        std::string key(connection.substr(at, equals - at));
        // Blanks and tabs around the key are trimmed, so " PWD =x" still counts.
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        std::size_t end;
        std::string value;
        // A braced value runs to the closing brace and keeps its semicolons; the scan then resumes
        // after the next ';'. For "PWD={a;b};UID=u" it yields "a;b" and goes on with "UID=u".
        if (equals + 1 < connection.size() && connection[equals + 1] == '{') {
            end = connection.find('}', equals + 2);
            value = connection.substr(equals + 2, end == std::string_view::npos ? end : end - equals - 2);
            end = end == std::string_view::npos ? end : connection.find(';', end);
        } else {
            end = connection.find(';', equals + 1);
            value = connection.substr(equals + 1, end == std::string_view::npos ? end : end - equals - 1);
        }
        const std::string name = Lower(key);
        // An empty value is skipped because it would match at every position of a message.
        if ((name == "pwd" || name == "password") && !value.empty()) secrets.push_back(value);
        // The last attribute may end without a ';'.
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return secrets;
}

// Replaces each occurrence of each secret with "***", in turn, on the text the earlier secrets
// left. The next search starts just past the inserted stars.
std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// DescribeColumns refuses columns of these types because every value is read as SQL_C_WCHAR text.
bool IsBinary(SQLSMALLINT type) { return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY; }

// width 0 marks a long column read through SQLGetData. buffer holds width + 1 characters a row,
// and indicators holds a byte length or SQL_NULL_DATA for each row of a block.
struct Column {
    std::string name;
    SQLLEN width = 0;  // characters a bound buffer holds, 0 for a long column
    std::vector<SQLWCHAR> buffer;
    std::vector<SQLLEN> indicators;
};

}  // namespace

struct OdbcRecordSource::Impl {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;
    // The password values of the connection string. Fail masks them in every error it raises.
    std::vector<std::string> secrets;
    WideText select;
    // The caller's upper limit on rows a fetch; the constructor makes it at least 1.
    std::size_t blockRows;
    std::vector<Column> columns;
    bool bound = false;             // array fetch through bound buffers
    std::vector<Variant> unboundRow;  // the current row when nothing is bound
    // The driver writes the count of fetched rows here through SQL_ATTR_ROWS_FETCHED_PTR;
    // rowInBlock indexes the current one.
    SQLULEN rowsInBlock = 0;
    SQLULEN rowInBlock = 0;
    bool eof = true;
    bool onFirst = false;

    // Releases in reverse order of allocation. The disconnect happens only after SQLDriverConnectW
    // has succeeded, and each handle only if it was allocated. A constructor that throws part-way
    // therefore still frees what was made.
    ~Impl() {
        if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (connected) SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // Every diagnostic record of the handle, "[SQLSTATE] text" each.
    std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) const {
        std::string text;
        // Record numbers start at 1; the loop ends at the first record SQLGetDiagRecW cannot
        // return.
        for (SQLSMALLINT record = 1;; ++record) {
            SQLWCHAR state[6] = {};
            SQLINTEGER native = 0;
            SQLWCHAR message[1024] = {};
            SQLSMALLINT length = 0;
            const SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                                static_cast<SQLSMALLINT>(std::size(message)), &length);
            if (!Succeeded(rc)) break;
            // length is the full message length, which can exceed the buffer; only the 1023
            // characters before the terminator are read.
            const auto shown = std::min<std::size_t>(static_cast<std::size_t>(length), std::size(message) - 1);
            text += (text.empty() ? "" : "; ") + ("[" + Utf8(state, 5) + "] ") + Utf8(message, shown);
        }
        return text.empty() ? "no diagnostic from the driver" : text;
    }

    [[noreturn]] void Fail(const std::string& what, SQLSMALLINT type, SQLHANDLE handle) const {
        // The driver's diagnostics may repeat parts of the connection string, so the whole text is
        // masked, not just what.
        throw Error(WithoutSecrets("ODBC record source: " + what + ": " + Diagnostics(type, handle), secrets));
    }

    void Check(SQLRETURN rc, const std::string& what, SQLSMALLINT type, SQLHANDLE handle) const {
        if (!Succeeded(rc)) Fail(what, type, handle);
    }

    void Connect(std::string_view connection) {
        // A failed environment allocation leaves no handle to ask for diagnostics, hence the plain
        // error.
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
            throw Error("ODBC record source: cannot start the ODBC driver manager");
        }
        // The ODBC version must be set on the environment before a connection handle is allocated
        // from it.
        Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              "cannot set the ODBC version", SQL_HANDLE_ENV, env);
        Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), "cannot make a connection handle", SQL_HANDLE_ENV, env);
        WideText wide = Utf16(connection);
        // Connects without a window and never prompts; the completed connection string is not
        // asked for.
        Check(SQLDriverConnectW(dbc, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT),
              "cannot connect", SQL_HANDLE_DBC, dbc);
        connected = true;
        Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "cannot make a statement handle", SQL_HANDLE_DBC, dbc);
    }

    // Used both by the constructor and by MoveFirst, which re-runs the same text.
    void Execute() {
        Check(SQLExecDirectW(stmt, select.data(), static_cast<SQLINTEGER>(select.size())), "the query failed",
              SQL_HANDLE_STMT, stmt);
    }

    void DescribeColumns() {
        SQLSMALLINT count = 0;
        Check(SQLNumResultCols(stmt, &count), "cannot count the columns", SQL_HANDLE_STMT, stmt);
        // No result columns means the statement produces no rows, for example an UPDATE.
        if (count == 0) throw Error("ODBC record source: the statement returns no rows to read");
        columns.resize(static_cast<std::size_t>(count));
        // Block fetching is the default; any long column turns it off for the whole source.
        bound = true;
        for (SQLUSMALLINT number = 1; number <= count; ++number) {
            Column& column = columns[number - 1];
            SQLWCHAR name[512] = {};
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = 0;
            Check(SQLDescribeColW(stmt, number, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &type,
                                  &size, &digits, &nullable),
                  "cannot describe column " + std::to_string(number), SQL_HANDLE_STMT, stmt);
            column.name = Utf8(name, std::min<std::size_t>(static_cast<std::size_t>(nameLength), std::size(name) - 1));
            if (IsBinary(type)) {
                throw Error("ODBC record source: column \"" + column.name +
                            "\" holds binary data, which cannot be pushed as text");
            }
            SQLLEN display = 0;
            Check(SQLColAttributeW(stmt, number, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display),
                  "cannot describe column " + std::to_string(number), SQL_HANDLE_STMT, stmt);
            // A column counts as long when it is a long text type, its display size is unknown or
            // not positive, or it is wider than 4000 characters. A column with display size 50
            // gets width 50 and a 51-character slot a row.
            const bool isLong = type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || display <= 0 ||
                                display > kWidestBoundColumn;
            column.width = isLong ? 0 : display;
            if (isLong) bound = false;
        }
    }

    // With every column narrow enough, the columns are bound as arrays and
    // fetched a block at a time; a long column makes the whole row go
    // through SQLGetData, as drivers allow only after the bound columns.
    void Bind() {
        // Unbound sources fetch one row at a time.
        SQLULEN rows = 1;
        if (bound) {
            std::size_t rowBytes = 0;
            for (const Column& column : columns) {
                // Bytes a row, indicator included. Two columns of width 50, with 2-byte SQLWCHAR
                // and 8-byte SQLLEN, take (51 * 2 + 8) * 2 = 220 bytes; 8 MiB / 220 gives 38130
                // rows, which the clamp then limits to blockRows.
                rowBytes += (static_cast<std::size_t>(column.width) + 1) * sizeof(SQLWCHAR) + sizeof(SQLLEN);
            }
            // The lower bound of 1 covers a row wider than the whole block.
            rows = std::clamp<std::size_t>(kBlockBytes / rowBytes, 1, blockRows);
        }
        // These attributes are set even when nothing is bound. FetchBlock reads rowsInBlock after
        // every SQLFetch.
        Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
              "cannot bind by column", SQL_HANDLE_STMT, stmt);
        Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0),
              "cannot set the block size", SQL_HANDLE_STMT, stmt);
        // rowsInBlock lives inside the heap-held Impl, so its address stays valid for the
        // statement's life.
        Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &rowsInBlock, 0), "cannot set the block size",
              SQL_HANDLE_STMT, stmt);
        if (!bound) return;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            Column& column = columns[i];
            // The driver writes a terminator after each value, and the extra character keeps a
            // full-width value whole.
            const auto stride = static_cast<std::size_t>(column.width) + 1;
            // These vectors must keep their storage from here on, since the driver writes into
            // these addresses on every SQLFetch.
            column.buffer.assign(stride * rows, 0);
            column.indicators.assign(rows, 0);
            Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR, column.buffer.data(),
                             static_cast<SQLLEN>(stride * sizeof(SQLWCHAR)), column.indicators.data()),
                  "cannot bind column \"" + column.name + "\"", SQL_HANDLE_STMT, stmt);
        }
    }

    void FetchBlock() {
        rowInBlock = 0;
        rowsInBlock = 0;
        const SQLRETURN rc = SQLFetch(stmt);
        // A successful fetch of zero rows is treated as the end too.
        eof = rc == SQL_NO_DATA || (Succeeded(rc) && rowsInBlock == 0);
        if (eof) {
            if (rc != SQL_NO_DATA) SQLCloseCursor(stmt);
            return;
        }
        if (!Succeeded(rc)) {
            // eof is set first, so a caller that catches the error finds the source at EOF.
            eof = true;
            Fail("reading the next records failed", SQL_HANDLE_STMT, stmt);
        }
        // SQLGetData works only on the row just fetched, so an unbound row is read out now rather
        // than in fields().
        if (bound) CheckNotTruncated();
        else ReadUnboundRow();
    }

    // A driver that reports a column narrower than its values would cut
    // them short; a value cut short is never passed on.
    void CheckNotTruncated() const {
        for (const Column& column : columns) {
            // The indicator gives the value's full byte length even when the buffer cut it. With
            // width 10 and 2-byte characters the capacity is 20, so a 12-character value reports
            // 24 and is refused.
            const auto capacity = static_cast<SQLLEN>(column.width * static_cast<SQLLEN>(sizeof(SQLWCHAR)));
            for (SQLULEN row = 0; row < rowsInBlock; ++row) {
                const SQLLEN length = column.indicators[row];
                if (length == SQL_NO_TOTAL || length > capacity) {
                    throw Error("ODBC record source: a value of column \"" + column.name +
                                "\" is longer than the driver reports for the column");
                }
            }
        }
    }

    void ReadUnboundRow() {
        unboundRow.clear();
        // Columns are read in ascending order, as SQLGetData requires.
        for (std::size_t i = 0; i < columns.size(); ++i) unboundRow.push_back(LongValue(static_cast<SQLUSMALLINT>(i + 1)));
    }

    // Gathers the value over repeated SQLGetData calls: SQL_SUCCESS_WITH_INFO means more remains,
    // SQL_SUCCESS marks the last piece. A 10000-character value reports 20000 bytes and gives 4095
    // characters, then 11810 bytes and 4095, then 3620 bytes and the last 1810.
    Variant LongValue(SQLUSMALLINT number) const {
        WideText text;
        SQLWCHAR piece[4096];
        for (;;) {
            SQLLEN length = 0;
            const SQLRETURN rc = SQLGetData(stmt, number, SQL_C_WCHAR, piece, sizeof piece, &length);
            if (rc == SQL_NO_DATA) break;
            if (!Succeeded(rc)) Fail("reading column \"" + columns[number - 1].name + "\" failed", SQL_HANDLE_STMT, stmt);
            if (length == SQL_NULL_DATA) return Variant(Null);
            // One character of the piece is always taken by the terminator.
            const std::size_t room = std::size(piece) - 1;
            // length counts the bytes still left in the whole value, or is SQL_NO_TOTAL, so a
            // piece holds no more than room characters.
            const std::size_t got = length == SQL_NO_TOTAL || static_cast<std::size_t>(length) / sizeof(SQLWCHAR) > room
                                        ? room
                                        : static_cast<std::size_t>(length) / sizeof(SQLWCHAR);
            text.append(piece, got);
            if (rc == SQL_SUCCESS) break;
        }
        return Variant(Utf8(text.data(), text.size()));
    }

    Variant BoundValue(const Column& column) const {
        const SQLLEN length = column.indicators[rowInBlock];
        if (length == SQL_NULL_DATA) return Variant(Null);
        // The row's slot starts rowInBlock strides in; the indicator's byte count, halved for
        // 2-byte characters, leaves out the terminator.
        const SQLWCHAR* text = column.buffer.data() + rowInBlock * (static_cast<std::size_t>(column.width) + 1);
        return Variant(Utf8(text, static_cast<std::size_t>(length) / sizeof(SQLWCHAR)));
    }

    void FetchFirst() {
        FetchBlock();
        onFirst = true;
    }
};

OdbcRecordSource::OdbcRecordSource(std::string_view connectionString, std::string_view sSelect,
                                   std::size_t blockRows)
    : impl_(std::make_unique<Impl>()) {
    EnsureStarted();
    // The secrets are taken before connecting so that connection errors are already masked.
    impl_->secrets = Passwords(connectionString);
    impl_->select = Utf16(sSelect);
    impl_->blockRows = std::max<std::size_t>(blockRows, 1);
    impl_->Connect(connectionString);
    // The cursor type has to be set before the statement is executed.
    impl_->Check(SQLSetStmtAttr(impl_->stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0),
                 "cannot ask for a forward-only cursor", SQL_HANDLE_STMT, impl_->stmt);
    impl_->Execute();
    impl_->DescribeColumns();
    impl_->Bind();
    impl_->FetchFirst();
}

OdbcRecordSource::~OdbcRecordSource() = default;

void OdbcRecordSource::MoveFirst() {
    // Still on the first row means no MoveNext has happened since the last fetch, so the rows in
    // hand are reused.
    if (impl_->onFirst) return;
    // The bindings and block attributes set by Bind stay in force across the close, so the re-run
    // needs no rebinding.
    SQLCloseCursor(impl_->stmt);
    impl_->Execute();
    impl_->FetchFirst();
}

bool OdbcRecordSource::Eof() const { return impl_->eof; }

std::vector<RecordSource::Field> OdbcRecordSource::fields() const {
    if (impl_->eof) throw Error("ODBC record source: no current record (EOF)");
    std::vector<Field> record;
    record.reserve(impl_->columns.size());
    for (std::size_t i = 0; i < impl_->columns.size(); ++i) {
        const Column& column = impl_->columns[i];
        // Bound values come from the block buffers at rowInBlock; unbound ones were read when the
        // row was fetched.
        record.push_back({column.name, impl_->bound ? impl_->BoundValue(column) : impl_->unboundRow[i]});
    }
    return record;
}

void OdbcRecordSource::MoveNext() {
    if (impl_->eof) throw Error("ODBC record source: cannot move past the last record (EOF)");
    // Clearing onFirst makes a later MoveFirst run the query again.
    impl_->onFirst = false;
    if (++impl_->rowInBlock < impl_->rowsInBlock) return;
    impl_->FetchBlock();
}

}  // namespace tallygate
