/*
 * Gathers small text utilities: locale-independent decimal reading, character-aware masking,
 * local-time formatting, UTF-8 encoding, random state strings and ASCII case-insensitive matching.
 * Masking counts characters through CharacterStarts, so MaskSecret and MaskText agree on lengths.
 * NewState draws through RandomInt, which uses the one per-thread generator. ContainsNoCase
 * screens sixteen positions per step with the compiler's vector types, and an exact per-character
 * comparison then confirms a match. That generator is the only state the functions keep.
 */
#include "TextHelpers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace tallygate {

namespace {

// Sixty-two characters; NewState indexes it with RandomInt(1, 62) - 1, so every position from 0 to
// 61 is reachable.
constexpr std::string_view kStateAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Byte offsets where each UTF-8 character of the text begins.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A byte of the form 10xxxxxx continues a character and every other byte starts one, so
        // "é" (bytes C3 A9) adds only the offset of C3.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    return starts;
}

// One generator per thread, seeded once from the system's entropy source:
// re-seeding from the clock would repeat states drawn within one clock tick.
std::mt19937& Generator() {
    thread_local std::mt19937 generator = [] {
        std::random_device device;
        // The seed_seq spreads eight draws from the entropy source over the generator's whole
        // state.
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    return generator;
}

// Protocol words are ASCII; bytes of other characters compare as they are.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(char a, char b) { return AsciiLower(a) == AsciiLower(b); }

bool IsAsciiLetter(char c) { return AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z'; }

// Sixteen bytes at a time, in the compiler's portable vector types.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Mask16 = signed char __attribute__((vector_size(16)));

Bytes16 Load16(const char* bytes) {
    Bytes16 block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}

Bytes16 Splat(unsigned char value) {
    Bytes16 block;
    for (int i = 0; i < 16; ++i) block[i] = value;
    return block;
}

bool AnySet(Mask16 hits) {
    std::uint64_t halves[2];
    // Each lane of a vector comparison is either 0 or all ones, so the two 64-bit halves are
    // nonzero exactly when some lane matched.
    std::memcpy(halves, &hits, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> LeadingDecimal(std::string_view text, std::size_t* used) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    const bool negative = at < text.size() && text[at] == '-';
    // The sign is skipped here and applied at the end, because from_chars takes a "-" but never a
    // "+"; this way both signs are handled alike.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    // from_chars would also take "inf" and "nan": a number starts with a
    // digit, or with "." and a digit.
    const std::string_view rest = text.substr(at);
    if (rest.empty() || !(IsDigit(rest[0]) || (rest.size() > 1 && rest[0] == '.' && IsDigit(rest[1])))) {
        return std::nullopt;
    }
    double value = 0;
    // chars_format::general accepts both the fixed and the exponent form, and from_chars ignores
    // the locale. For example, "  -1.5e2x" reads 1.5e2, stops at "x", sets *used to 8 and returns
    // -150.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    // A value out of range, such as 1e999, fails here and reads as no number.
    if (error != std::errc()) return std::nullopt;
    if (used) *used = static_cast<std::size_t>(end - text.data());
    return negative ? -value : value;
}

std::optional<double> WholeDecimal(std::string_view text) {
    std::size_t used = 0;
    const std::optional<double> value = LeadingDecimal(text, &used);
    while (used < text.size() && IsBlank(text[used])) ++used;
    // The trailing blanks were skipped first, so "3 " is a whole number but "3 x" is not.
    if (!value || used != text.size()) return std::nullopt;
    return value;
}

std::string MaskText(std::string_view text) {
    const std::vector<std::size_t> starts = CharacterStarts(text);
    if (starts.size() <= 8) return std::string(text);
    // For example, "abcdefghij" has ten starts: headEnd is 4 and tailBegin is starts[6] = 6, which
    // gives "abcd**ghij".
    const std::size_t headEnd = starts[4];
    const std::size_t tailBegin = starts[starts.size() - 4];
    std::string masked(text.substr(0, headEnd));
    masked.append(starts.size() - 8, '*');
    masked.append(text.substr(tailBegin));
    return masked;
}

std::string MaskSecret(std::string_view text) {
    const std::size_t length = CharacterStarts(text).size();
    // The length is counted before MaskText is called, so a short secret is starred once per
    // character: "abc" gives "***".
    return length > 8 ? MaskText(text) : std::string(length, '*');
}

std::string FormatTimestamp(std::chrono::system_clock::time_point when) {
    return FormatTimestamp(when, "%Y-%m-%d %H:%M:%S");
}

std::string FormatTimestamp(std::chrono::system_clock::time_point when, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    // strftime returns 0 when the result does not fit in 64 bytes, and that yields the empty text.
    return std::string(buffer, length);
}

std::string ElapsedText(long long milliseconds) {
    if (milliseconds >= 1000) {
        // nearbyint follows the current rounding mode, which rounds halves to even by default:
        // 1500 gives "2", and 2500 also gives "2".
        return std::to_string(static_cast<long long>(std::nearbyint(static_cast<double>(milliseconds) / 1000.0)));
    }
    // Adding 1000 and dropping the leading 1 pads the value to three digits. For example, 50 gives
    // "1050", then "050", then "0.050", which is trimmed to "0.05". A value of 0 trims down to
    // "0." and then to "0".
    std::string text = "0." + std::to_string(1000 + milliseconds).substr(1);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string NowTimestamp() { return FormatTimestamp(std::chrono::system_clock::now()); }

void AppendUtf8(std::string& out, char32_t code) {
    // Each branch writes a lead byte that marks the length, then six bits in each continuation
    // byte; U+00E9 gives C3 A9.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int RandomInt(int lo, int hi) {
    std::uniform_int_distribution<int> distribution(lo, hi);
    return distribution(Generator());
}

std::string NewState() {
    std::string state(16, ' ');
    for (char& c : state) c = kStateAlphabet[static_cast<std::size_t>(RandomInt(1, 62) - 1)];
    return state;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), EqualNoCase);
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (text.size() < needle.size()) return false;
    // Answers can be large, so sixteen places are tested at once for the
    // needle's first and last character; only where both fit is the whole
    // needle compared. Setting bit 0x20 folds letters to lower case (and
    // a few other bytes onto others: the full comparison sorts those out).
    const std::size_t last = needle.size() - 1;
    // Only letters get the 0x20 bit, so a needle that starts with a non-letter such as "@" must
    // match that byte exactly in the screening step.
    const unsigned char firstFold = IsAsciiLetter(needle.front()) ? 0x20 : 0;
    const unsigned char lastFold = IsAsciiLetter(needle.back()) ? 0x20 : 0;
    const Bytes16 first = Splat(static_cast<unsigned char>(AsciiLower(needle.front())));
    const Bytes16 end = Splat(static_cast<unsigned char>(AsciiLower(needle.back())));
    const auto matchesAt = [&](std::size_t at) {
        return std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(at), EqualNoCase);
    };
    std::size_t at = 0;
    // This bound keeps both sixteen-byte loads inside the text, since the second load starts
    // `last` bytes further on.
    for (; at + last + 16 <= text.size(); at += 16) {
        const Mask16 hits = ((Load16(text.data() + at) | firstFold) == first) &
                             ((Load16(text.data() + at + last) | lastFold) == end);
        if (!AnySet(hits)) continue;
        for (std::size_t lane = 0; lane < 16; ++lane) {
            if (hits[lane] && matchesAt(at + lane)) return true;
        }
    }
    // Positions left after the last full block are checked one at a time, up to the last place
    // where the needle still fits.
    for (; at + last < text.size(); ++at) {
        if (matchesAt(at)) return true;
    }
    return false;
}

}  // namespace tallygate
