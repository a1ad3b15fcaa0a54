#include "GridExport.h"

#include <string_view>

#include "TextHelpers.h"
#include "WebApi.h"

namespace tallyprobe {

using tallygate::Json;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// Spreadsheets start a formula at these characters; a tab or CR in front is
// skipped by some of them before they look.
bool StartsFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
           !tallygate::WholeDecimal(text);
}

std::string Quoted(std::string_view text, char separator) {
    if (text.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Turns a cell's text into the field that is written for it.
using FieldOf = std::string (*)(std::string_view text);

std::string CsvField(std::string_view text) {
    return Quoted(StartsFormula(text) ? "'" + std::string(text) : std::string(text), ',');
}

std::string TabField(std::string_view text) { return Quoted(text, '\t'); }

// One record and its line end. A record of one empty field is written as
// "" so that it is not an empty line, which readers skip.
std::string Record(const std::vector<std::string>& texts, char separator, FieldOf field) {
    if (texts.size() == 1 && texts.front().empty()) return "\"\"" + std::string(kLineEnd);
    std::string record;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) record += separator;
        record += field(texts[i]);
    }
    return record + std::string(kLineEnd);
}

std::string Delimited(const Grid& grid, char separator, FieldOf field) {
    std::string text = Record(grid.columns, separator, field);
    std::vector<std::string> texts;
    for (const std::vector<Json>& row : grid.rows) {
        texts.clear();
        for (const Json& value : row) texts.push_back(tallygate::ValueText(value));
        text += Record(texts, separator, field);
    }
    return text;
}

}  // namespace

std::string GridCsv(const Grid& grid) {
    if (grid.columns.empty()) return std::string(kByteOrderMark);
    return std::string(kByteOrderMark) + Delimited(grid, ',', CsvField);
}

std::string GridJson(const Grid& grid) {
    Json rows = Json::array();
    for (const std::vector<Json>& row : grid.rows) {
        Json object = Json::object();
        for (std::size_t column = 0; column < grid.columns.size(); ++column) {
            object[grid.columns[column]] = row.at(column);
        }
        rows.push_back(std::move(object));
    }
    return tallygate::JsonToText(rows, true) + "\n";
}

std::string GridTabText(const Grid& grid) {
    if (grid.columns.empty()) return {};
    return Delimited(grid, '\t', TabField);
}

}  // namespace tallyprobe
