#pragma once
// How answers reach the terminal: rows as an aligned table, or JSON.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <tallygate/Json.h>

namespace tallygate::cli {

// Terminal columns the UTF-8 text takes: two for each East Asian wide or
// full-width character (Chinese, Japanese, Korean, full-width forms), none
// for combining marks, one for everything else.
std::size_t DisplayWidth(std::string_view text);

// The text with every character a terminal would act on instead of showing
// written as a visible escape: C0 controls and DEL as "\x1b", C1 controls
// and the bidirectional formatting characters as "\u009b", "\u202e". Such
// characters in the platform's data could retitle the window, clear the
// screen, recolour or reorder what follows.
std::string VisibleText(std::string_view text);

// Columns padded by display width and separated by two spaces; with a
// header, a rule of dashes goes under it. The last column is not padded.
// Cells are shown as VisibleText.
std::string FormatTable(std::vector<std::string> header, std::vector<std::vector<std::string>> rows);

// text as it goes to a terminal: when longer than limit bytes, its first
// bytes up to the last whole UTF-8 character within the limit, then a line
// saying how many bytes were left out.
std::string Abridged(std::string_view text, std::size_t limit);

// An answer for people: an array of objects as a table with one column per
// member (in order of first appearance), an object as aligned name/value
// lines, other arrays one element a line, a plain value as its text; no
// object prints nothing and an empty array "(no rows)". Line breaks and tabs
// in values become spaces, other controls VisibleText escapes. With asJson,
// the indented JSON text instead, exactly as it came.
void PrintAnswer(const Json& answer, bool asJson, std::ostream& out);

}  // namespace tallygate::cli
