/*
 * Provides the JSON, percent-encoding and MD5 helpers. NestsTooDeep scans the raw text for bracket
 * depth and uses StringEnd to skip strings, while parsing itself is left to JsonReader::Parse.
 * DecodeJsonValue uses ParseJson and DecodePercent together to decide whether a form value needs
 * decoding. ValueText and MemberText turn parsed values back into plain text.
 */
#include "WebApi.h"

#include <array>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

#include <tallygate/Error.h>

#include "JsonReader.h"

namespace tallygate {

namespace {
constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}
// Where the string that opens at `quote` ends: the next quote that is not
// escaped, i.e. not preceded by an odd run of backslashes.
std::size_t StringEnd(std::string_view text, std::size_t quote) {
    // memchr jumps straight to the next quote. A quote preceded by an even number of backslashes,
    // including none, closes the string: in "a\\" the two backslashes escape each other, so the
    // last quote closes it.
    for (std::size_t at = quote + 1; at < text.size(); ++at) {
        const void* next = std::memchr(text.data() + at, '"', text.size() - at);
        if (!next) return text.size();
        at = static_cast<std::size_t>(static_cast<const char*>(next) - text.data());
        // The backward count stops at the opening quote at the latest, so it never reads before
        // the string.
        std::size_t backslashes = 0;
        while (text[at - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return at;
    }
    // An unterminated string runs to the end of the text, which also ends the scan in
    // NestsTooDeep.
    return text.size();
}

}  // namespace

bool NestsTooDeep(std::string_view text) {
    int depth = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        switch (text[at]) {
            case '"': at = StringEnd(text, at); break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) return true;
                break;
            case ']':
            // Depth is only counted, never matched against the opening bracket: a "]" that closes
            // a "{" still lowers it.
            case '}': --depth; break;
            default: break;
        }
    }
    return false;
}

Json ParseJson(std::string_view text) { return JsonReader::Parse(text); }

std::string JsonToText(const Json& value, bool bForPeople, short /*level*/) {
    if (!value.is_object() && !value.is_array()) return {};
    try {
        // dump(2) indents by two spaces; a failure while writing is rethrown as Error, keeping the
        // library's message.
        return bForPeople ? value.dump(2) : value.dump();
    } catch (const Json::exception& e) {
        throw Error(std::string("JSON text cannot be written: ") + e.what());
    }
}

std::string Md5Hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr) != 1) {
        throw Error("MD5 digest failed");
    }
    std::string hex;
    hex.reserve(size * 2);
    // Two lower-case hex digits per byte, so the 16-byte MD5 digest gives 32 characters.
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHexLower[digest[i] >> 4];
        hex += kHexLower[digest[i] & 0x0F];
    }
    return hex;
}

std::string UrlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first, in upper case: a space becomes "%20", and "é" in UTF-8
            // becomes "%C3%A9".
            out += kHexUpper[c >> 4];
            out += kHexUpper[c & 0x0F];
        }
    }
    return out;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsEscapeAt(std::string_view text, std::size_t i) {
    // Both hex digits must be present and valid, so "%4" and "%G1" stay as literal text.
    return text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0;
}

bool IsJson(std::string_view text) { return !ParseJson(text).is_null(); }

}  // namespace

std::string DecodePercent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsEscapeAt(text, i)) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool HasPercentEscape(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsEscapeAt(text, i)) return true;
    }
    return false;
}

std::string DecodeJsonValue(std::string_view raw) {
    // Text that already parses as JSON is kept whole. Otherwise the decoded form is used only when
    // it parses: "%7B%7D" becomes "{}", while text that parses neither way comes back raw.
    if (IsJson(raw)) return std::string(raw);
    std::string decoded = DecodePercent(raw);
    return IsJson(decoded) ? decoded : std::string(raw);
}

}  // namespace tallygate

namespace tallygate {

std::string ValueText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::null: return {};
        // Booleans become capitalised words rather than JSON's true and false.
        case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        default: return value.dump();
    }
}

std::string MemberText(const Json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto member = object.find(name);
    return member == object.end() ? std::string() : ValueText(*member);
}

}  // namespace tallygate
