#pragma once
// The answer grid as text to take elsewhere: a CSV file, a JSON file, or
// tab-separated text for the clipboard. The grid is kept as the answer's own
// values, so the JSON keeps numbers, Booleans and nested values as they came,
// while CSV and the clipboard show each cell as the grid does.
#include <string>
#include <vector>

#include <tallygate/Json.h>

namespace tallyprobe {

struct Grid {
    std::vector<std::string> columns;
    // One value per column in each row; null where the element has no such
    // member.
    std::vector<std::vector<tallygate::Json>> rows;
};

// CSV as spreadsheets read it: a UTF-8 byte-order mark, the header row, one
// record per row, every record ended by CR LF. A field holding a comma, a
// double quote, CR or LF is quoted with its quotes doubled. A cell or column
// name that a spreadsheet would take for a formula (it starts with =, +, -,
// @, a tab or CR and is no plain number) gets a leading apostrophe, so
// opening the file never runs what a server put into an answer.
std::string GridCsv(const Grid& grid);

// An array with one object per row, the column names as keys in column order,
// each value as the answer had it (null where the element has none). UTF-8
// without a byte-order mark, indented for people.
std::string GridJson(const Grid& grid);

// Tab-separated text as spreadsheets paste it: the header line, then one
// line per row, lines ended by CR LF. A field holding a tab, a double quote,
// CR or LF is quoted as in CSV, so a value with a line break stays one cell.
std::string GridTabText(const Grid& grid);

}  // namespace tallyprobe
