#include "CurlCommand.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "HttpHead.h"
#include "VisibleText.h"
#include "WireForm.h"

namespace tallyprobe {

namespace {

// Linux takes no single argument of 128 KiB or more; a longer body goes
// through a pipe instead, with room to spare for other systems.
constexpr std::size_t kLongestInlineBody = 64 * 1024;

// The headers curl's command line adds unless told not to.
constexpr std::string_view kCurlsOwnHeaders[] = {"Accept", "Expect", "User-Agent"};

struct RequestHead {
    std::string_view method;
    std::string_view target;
    std::vector<std::string_view> headers;  // whole lines, "Name: value"
};

RequestHead ReadHead(std::string_view text) {
    RequestHead head;
    const std::vector<std::string_view> lines = HeadLines(text);
    if (lines.empty()) return head;
    const std::string_view requestLine = lines.front();
    const std::size_t methodEnd = requestLine.find(' ');
    head.method = requestLine.substr(0, methodEnd);
    if (methodEnd != std::string_view::npos) {
        const std::string_view rest = requestLine.substr(methodEnd + 1);
        head.target = rest.substr(0, rest.find(' '));
    }
    for (auto line = lines.begin() + 1; line != lines.end() && !line->empty(); ++line) head.headers.push_back(*line);
    return head;
}

const std::string_view* FindHeader(const RequestHead& head, std::string_view name) {
    const auto found = std::find_if(head.headers.begin(), head.headers.end(),
                                    [name](std::string_view line) { return IsField(line, name); });
    return found != head.headers.end() ? &*found : nullptr;
}

// Where the request went: the host and target it named, so a request that
// followed a redirect is repeated where it ended, not where it began.
std::string SentUrl(const std::string& asked, const RequestHead& head) {
    const std::size_t scheme = asked.find("://");
    const std::string_view* host = FindHeader(head, "Host");
    if (scheme == std::string::npos || !host || !head.target.starts_with('/')) return asked;
    return asked.substr(0, scheme + 3) + std::string(FieldValue(*host)) + std::string(head.target);
}

// A character the command does not carry as it is: one a view would not
// show as it is (a control character, a byte that is no UTF-8, which a
// clipboard of text would not keep, a mark that turns the direction of the
// text, which would hide from a reader what the command does), and the tab,
// which a terminal takes as a request for completion. A carriage return
// pasted into a terminal would arrive as a line feed.
bool NeedsEscape(std::string_view rest) { return rest.front() == '\t' || PlainLength(rest) == 0; }

bool Inline(std::string_view body) {
    if (body.size() > kLongestInlineBody) return false;
    for (std::size_t i = 0; i < body.size(); i += PlainLength(body.substr(i))) {
        if (NeedsEscape(body.substr(i))) return false;
    }
    return true;
}

// The body as a printf format that prints exactly its bytes, each byte of
// a character the command does not carry written as an octal escape.
std::string PrintfFormat(std::string_view body) {
    std::string format;
    format.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        const std::string_view rest = body.substr(i);
        // A leading "-" would be taken for an option.
        if (NeedsEscape(rest) || (i == 0 && rest.front() == '-')) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(static_cast<unsigned char>(rest.front())));
            format += octal;
            ++i;
            continue;
        }
        const std::size_t length = PlainLength(rest);
        if (rest.front() == '\\') {
            format += "\\\\";
        } else if (rest.front() == '%') {
            format += "%%";
        } else {
            format += rest.substr(0, length);
        }
        i += length;
    }
    return format;
}

// A form with a state field carries a one-time state, which the platform
// takes once and refuses as a replay after that.
bool OneTime(std::string_view body) {
    const std::vector<FormField> fields = SplitForm(body);
    return std::any_of(fields.begin(), fields.end(), [](const FormField& field) { return field.name == "state"; });
}

constexpr std::string_view kOnceNote = "# 只能发送一次：请求带有一次性的state，再次发送会被当作重放拒绝。\n";

}  // namespace

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string CurlCommand(const tallygate::WireExchange& wire) {
    if (wire.requestHead.empty()) return {};
    const RequestHead head = ReadHead(wire.requestHead);
    const std::string& body = wire.requestBody;
    const bool sendsBody = !body.empty() || FindHeader(head, "Content-Length");
    const bool piped = !Inline(body);
    const std::string url = SentUrl(wire.url, head);

    std::string command = OneTime(body) ? std::string(kOnceNote) : std::string();
    command += piped ? "printf " + ShellQuote(PrintfFormat(body)) + " | curl" : "curl";
    // Brackets and braces in a URL are curl's patterns for many URLs.
    if (url.find_first_of("[]{}") != std::string::npos) command += " -g";
    if (head.method != (sendsBody ? "POST" : "GET")) command += " -X " + ShellQuote(head.method);
    command += " " + ShellQuote(url);
    for (const std::string_view header : head.headers) {
        if (IsField(header, "Host") || IsField(header, "Content-Length")) continue;
        command += " -H " + ShellQuote(header);
    }
    for (const std::string_view own : kCurlsOwnHeaders) {
        if (!FindHeader(head, own)) command += " -H " + ShellQuote(std::string(own) + ":");
    }
    if (!sendsBody) return command;
    if (!FindHeader(head, "Content-Type")) command += " -H 'Content-Type:'";
    // --data-raw takes a leading "@" as a byte of the body, where
    // --data-binary would upload the file it names; the piped form reads
    // standard input, which is the body itself.
    command += piped ? std::string(" --data-binary @-") : " --data-raw " + ShellQuote(body);
    return command;
}

}  // namespace tallyprobe
