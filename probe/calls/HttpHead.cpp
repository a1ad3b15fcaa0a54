/*
 * Splits a raw HTTP head into lines at CR LF, and reads header lines by matching a field name in
 * any letter case and trimming spaces and tabs from the value.
 */
#include "HttpHead.h"

#include "TextHelpers.h"

namespace tallyprobe {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string_view> HeadLines(std::string_view head) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const std::size_t end = head.find("\r\n");
        lines.push_back(head.substr(0, end));
        // A head with no final CR LF still gives its last piece as a line, and the loop stops
        // there.
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 2);
    }
    return lines;
}

bool IsField(std::string_view line, std::string_view name) {
    // The size check keeps the index in range and makes the colon follow the name at once, so
    // "date:" matches Date but "Dates:" and "Date :" do not.
    return line.size() > name.size() && line[name.size()] == ':' && tallygate::StartsWithNoCase(line, name);
}

std::string_view FieldValue(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    return value;
}

}  // namespace tallyprobe
