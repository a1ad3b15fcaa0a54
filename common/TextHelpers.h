#pragma once
// Small text helpers shared by the library and the tools.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallygate {

// Keeps the first four and the last four characters and stars out the rest;
// texts of eight characters or fewer come back unchanged. Counts characters,
// not bytes.
std::string MaskText(std::string_view text);

// How windows show a secret: MaskText, except that a secret of eight
// characters or fewer, which MaskText leaves whole, becomes one "*" per
// character.
std::string MaskSecret(std::string_view text);

// Local time as "yyyy-MM-dd hh:mm:ss", 24-hour clock: the timestamp of the
// wire formats.
std::string FormatTimestamp(std::chrono::system_clock::time_point when);
std::string NowTimestamp();

// Local time in another strftime pattern, e.g. "%Y%m%d%H%M%S" for record ids.
std::string FormatTimestamp(std::chrono::system_clock::time_point when, const char* format);

// The elapsed time as the call diagnostics show it: "0.###" below one
// second, whole seconds (halves to even) from one second on.
std::string ElapsedText(long long milliseconds);

// Appends the UTF-8 bytes of one Unicode code point.
void AppendUtf8(std::string& out, char32_t code);

// A whole number drawn uniformly from lo to hi inclusive.
int RandomInt(int lo, int hi);

// Sixteen characters drawn uniformly from a-z, A-Z and 0-9.
std::string NewState();

// The decimal number at the start of the text, read the same way whatever
// the process's locale: blanks, an optional sign, digits with an optional
// "." fraction and exponent. Nothing else counts as a number: "0x1F" reads
// as its leading "0", and "inf", "nan" or a number too large for a double
// read as none. *used receives how many bytes the number took.
std::optional<double> LeadingDecimal(std::string_view text, std::size_t* used = nullptr);

// A text that is one decimal number and nothing more (blanks around it
// allowed); "1x" and "0x1" are no number.
std::optional<double> WholeDecimal(std::string_view text);

// Case-insensitive (ASCII) comparison helpers for protocol words.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool ContainsNoCase(std::string_view text, std::string_view needle);

}  // namespace tallygate
