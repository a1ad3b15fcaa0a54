#pragma once
// The JSON, URL-encoding and MD5 helpers every call of the kit goes through.
#include <string>
#include <string_view>

#include <tallygate/Json.h>

namespace tallygate {

// How deep objects and arrays may nest. Far more than any document of the
// platform needs; refusing deeper ones before they are parsed or converted
// keeps everything that walks a value (writing it out, comparing, copying)
// from running out of stack.
constexpr int kMaxJsonDepth = 512;

// An object or array parsed from text; null ("no object") for anything else,
// never an exception. Text nested more than 512 levels deep counts as not
// JSON. Every text from outside (answers, custdata files, request bodies,
// stored documents) is parsed here and nowhere else.
Json ParseJson(std::string_view text);

// Whether brackets open more than kMaxJsonDepth deep anywhere in the text.
// Brackets inside strings do not count; text that is not JSON at all is
// left to the parser to refuse.
bool NestsTooDeep(std::string_view text);

// Compact text, or indented for people when bForPeople is set. A value that
// is neither object nor array gives the empty text. level is kept for callers
// that pass it and has no effect.
std::string JsonToText(const Json& value, bool bForPeople, short level = 0);

// Lower-case hexadecimal MD5 of the UTF-8 bytes of the text.
std::string Md5Hex(std::string_view text);

// The text as one value of a form-encoded query string (RFC 3986: every byte
// but the unreserved characters becomes %XX).
std::string UrlEncode(std::string_view text);

// "%XX" escapes turned into their bytes; anything else (a lone "%", "+")
// kept as it is.
std::string DecodePercent(std::string_view text);
bool HasPercentEscape(std::string_view text);

// A form value that carries JSON (the custdata), sent encoded or not: it is
// decoded only when that is what makes it JSON, so a raw "%41" inside a JSON
// string survives.
std::string DecodeJsonValue(std::string_view raw);

}  // namespace tallygate

namespace tallygate {

// A JSON value as text: a string as it is, null as the empty text, true and
// false as "True" and "False", numbers in their JSON form, objects and arrays
// as compact JSON.
std::string ValueText(const Json& value);

// ValueText of an object's member; the empty text when the member is absent
// or the value is no object.
std::string MemberText(const Json& object, const char* name);

}  // namespace tallygate
