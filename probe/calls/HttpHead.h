#pragma once
// Reading the head of an HTTP request or answer as it crossed the wire.
#include <string_view>
#include <vector>

namespace tallyprobe {

// The head's lines without their line ends, in order: the request or
// status line, the header lines, and an empty line wherever a head ends.
std::vector<std::string_view> HeadLines(std::string_view head);

// Whether a header line is of the named field (names compare without
// regard to letter case).
bool IsField(std::string_view line, std::string_view name);

// The value of a header line, without the blanks around it.
std::string_view FieldValue(std::string_view line);

}  // namespace tallyprobe
