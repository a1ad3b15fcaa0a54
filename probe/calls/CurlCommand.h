#pragma once
// A request that went out, as a curl command line: people repeat a call
// from a shell, or hand it to someone without the tool, and the server must
// receive the same bytes the tool sent.
#include <string>
#include <string_view>

#include "WireTap.h"

namespace tallyprobe {

// The text as one word of a POSIX shell: in single quotes, where nothing is
// special, each "'" written as '\'' (close, an escaped quote, reopen).
std::string ShellQuote(std::string_view text);

// A curl command line that sends the recorded request again: its method,
// the URL it went to, every header it carried except Host and
// Content-Length (curl writes those the same from the URL and the body),
// and the body byte for byte (a leading "@" is a byte of it, never a file
// to upload). The headers curl adds of its own accord
// (Accept, Expect, User-Agent, a Content-Type for a body) are switched off
// when the request had none. The command is text that survives a
// clipboard and a paste into a terminal and reads as what it does: a body
// with characters that would not (control characters but the line feed,
// bytes that are no UTF-8, direction marks), or too long for one
// argument, is piped in by the shell's printf with those bytes written as
// octal escapes. A form with a one-time state (a wide-area call, the
// routing request) is preceded by a comment line saying it can be sent
// once. Empty when nothing went out.
std::string CurlCommand(const tallygate::WireExchange& wire);

}  // namespace tallyprobe
