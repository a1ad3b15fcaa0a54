/*
 * Turns answers and rows into terminal text. AnswerText picks a layout from the JSON shape, and
 * RowsTable and MembersTable build cells that FormatTable aligns. Every cell passes through
 * VisibleText, which decodes UTF-8 with NextCharacter and escapes the characters in kActive.
 * DisplayWidth uses the same decoder with the wide and zero-width ranges, so padding counts
 * terminal columns, not bytes. Abridged shortens long texts on a character boundary.
 */
#include "Output.h"

#include <algorithm>
#include <array>
#include <utility>

#include "WebApi.h"

namespace tallygate::cli {

namespace {

using CodeRange = std::pair<char32_t, char32_t>;

// East Asian wide and full-width blocks.
constexpr std::array<CodeRange, 14> kWide{{
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
}};

// Combining marks and zero-width spaces and joiners.
constexpr std::array<CodeRange, 4> kZeroWidth{{{0x0300, 0x036F}, {0x200B, 0x200F}, {0xFE00, 0xFE0F}, {0x20D0, 0x20FF}}};

// Characters a terminal acts on: C0 controls, DEL and C1 controls, and the
// bidirectional marks, embeddings, overrides and isolates.
constexpr std::array<CodeRange, 6> kActive{{
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x061C, 0x061C}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069},
}};

// Linear scan with inclusive bounds at both ends.
template <std::size_t N>
bool InRanges(char32_t code, const std::array<CodeRange, N>& ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [code](const CodeRange& range) { return code >= range.first && code <= range.second; });
}

std::size_t CharacterWidth(char32_t code) {
    // Zero-width is tested first, so a code in both lists counts as 0 columns.
    if (InRanges(code, kZeroWidth)) return 0;
    return InRanges(code, kWide) ? 2 : 1;
}

// Decodes the character starting at text[i] and moves i past it; a stray
// byte that starts no character stands for itself.
char32_t NextCharacter(std::string_view text, std::size_t& i) {
    // The lead byte sets the number of continuation bytes: 0xC0 and above one, 0xE0 two, 0xF0
    // three. The mask keeps its payload bits. For example, "é" is C3 A9: C3 & 0x1F = 3, then (3 <<
    // 6) | 0x29 = 0xE9. A stray continuation byte has extra 0 and stands for itself. The loop
    // stops at the end or at a byte that is no continuation, so a cut-short sequence gives a
    // partial code and decoding resumes at that byte.
    const auto lead = static_cast<unsigned char>(text[i++]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 0; k < extra && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return code;
}

std::string Escape(char32_t code) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    const int digits = code < 0x80 ? 2 : 4;
    std::string text = code < 0x80 ? "\\x" : "\\u";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kDigits[(code >> shift) & 0xF];
    return text;
}

// A value as one table cell: line breaks and tabs would break the layout.
std::string CellText(const Json& value) {
    std::string text = ValueText(value);
    // The replacement happens before VisibleText sees the cell, so these three characters show as
    // spaces rather than escapes.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    return text;
}

void AppendPadded(std::string& line, const std::string& cell, std::size_t width) {
    line += cell;
    // Needs width >= DisplayWidth(cell), which holds because FormatTable takes widths as each
    // column's maximum.
    line.append(width - DisplayWidth(cell), ' ');
}

// Padding would leave trailing blanks after an empty last cell: trimmed.
std::string FormatLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += "  ";
        AppendPadded(line, cells[i], widths[i]);
    }
    // On an all-blank line, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line + '\n';
}

bool AllObjects(const Json& array) {
    return std::all_of(array.begin(), array.end(), [](const Json& element) { return element.is_object(); });
}

std::string RowsTable(const Json& rows) {
    std::vector<std::string> header;
    for (const Json& row : rows) {
        for (const auto& member : row.items()) {
            // The header is the union of member names in order of first appearance. For example,
            // [{"a":1},{"b":2}] gives columns a and b, with rows "1","" and "","2".
            if (std::find(header.begin(), header.end(), member.key()) == header.end()) header.push_back(member.key());
        }
    }
    std::vector<std::vector<std::string>> cells;
    for (const Json& row : rows) {
        std::vector<std::string>& line = cells.emplace_back();
        for (const std::string& name : header) line.push_back(row.contains(name) ? CellText(row[name]) : "");
    }
    return FormatTable(std::move(header), std::move(cells));
}

// No header, so no rule: one aligned name column and one value column.
std::string MembersTable(const Json& object) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& member : object.items()) cells.push_back({member.key(), CellText(member.value())});
    return FormatTable({}, std::move(cells));
}

std::string ElementLines(const Json& array) {
    std::string text;
    // These lines skip FormatTable, so VisibleText is applied here.
    for (const Json& element : array) text += VisibleText(CellText(element)) + '\n';
    return text;
}

std::string AnswerText(const Json& answer) {
    if (answer.is_null()) return {};
    // Tested before AllObjects, which is true for an empty array and would give an empty table
    // instead of the notice.
    if (answer.is_array() && answer.empty()) return "(no rows)\n";
    if (answer.is_array()) return AllObjects(answer) ? RowsTable(answer) : ElementLines(answer);
    if (answer.is_object()) return MembersTable(answer);
    return VisibleText(CellText(answer)) + '\n';
}

}  // namespace

std::string VisibleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t code = NextCharacter(text, i);
        if (InRanges(code, kActive)) {
            shown += Escape(code);
        } else {
            shown.append(text, start, i - start);
        }
    }
    return shown;
}

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) width += CharacterWidth(NextCharacter(text, i));
    return width;
}

std::string FormatTable(std::vector<std::string> header, std::vector<std::vector<std::string>> rows) {
    const auto makeVisible = [](std::vector<std::string>& cells) {
        for (std::string& cell : cells) cell = VisibleText(cell);
    };
    makeVisible(header);
    for (auto& row : rows) makeVisible(row);
    std::vector<std::size_t> widths(header.size());
    const auto widen = [&widths](const std::vector<std::string>& cells) {
        // Rows may be longer than the header; widths grows to the longest row, and shorter rows
        // are padded only across their own cells.
        if (widths.size() < cells.size()) widths.resize(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(cells[i]));
    };
    widen(header);
    for (const auto& row : rows) widen(row);

    std::string text;
    if (!header.empty()) {
        text += FormatLine(header, widths);
        std::vector<std::string> rule;
        for (std::size_t width : widths) rule.emplace_back(width, '-');
        text += FormatLine(rule, widths);
    }
    for (const auto& row : rows) text += FormatLine(row, widths);
    return text;
}

std::string Abridged(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t cut = limit;
    // Back up over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "\n... (" + std::to_string(text.size() - cut) +
           " more bytes left out; --verbose shows the whole text)";
}

void PrintAnswer(const Json& answer, bool asJson, std::ostream& out) {
    if (!asJson) {
        out << AnswerText(answer);
    } else if (answer.is_structured()) {
        // Objects and arrays go out indented; plain values as their compact JSON text, so strings
        // keep their quotes.
        out << JsonToText(answer, true) << '\n';
    } else {
        out << answer.dump() << '\n';
    }
}

}  // namespace tallygate::cli
