#include "TextHelpers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <ctime>
#include <random>
#include <vector>

namespace tallygate {

namespace {

constexpr std::string_view kStateAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Byte offsets where each UTF-8 character of the text begins.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    return starts;
}

// One generator per thread, seeded once from the system's entropy source:
// re-seeding from the clock would repeat states drawn within one clock tick.
std::mt19937& Generator() {
    thread_local std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    return generator;
}

// Protocol words are ASCII; bytes of other characters compare as they are.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(char a, char b) { return AsciiLower(a) == AsciiLower(b); }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string MaskText(std::string_view text) {
    const std::vector<std::size_t> starts = CharacterStarts(text);
    if (starts.size() <= 8) return std::string(text);
    const std::size_t headEnd = starts[4];
    const std::size_t tailBegin = starts[starts.size() - 4];
    std::string masked(text.substr(0, headEnd));
    masked.append(starts.size() - 8, '*');
    masked.append(text.substr(tailBegin));
    return masked;
}

std::string FormatTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

std::string NowTimestamp() { return FormatTimestamp(std::chrono::system_clock::now()); }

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
    // Horspool's search, blind to ASCII case: answers can be large, and it
    // looks at only about one byte in needle.size().
    const std::size_t size = needle.size();
    if (size == 0) return true;
    std::array<std::size_t, 256> shift;
    shift.fill(size);
    for (std::size_t i = 0; i + 1 < size; ++i) {
        shift[static_cast<unsigned char>(AsciiLower(needle[i]))] = size - 1 - i;
        shift[static_cast<unsigned char>(AsciiUpper(needle[i]))] = size - 1 - i;
    }
    for (std::size_t at = 0; at + size <= text.size(); at += shift[static_cast<unsigned char>(text[at + size - 1])]) {
        if (std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(at), EqualNoCase)) {
            return true;
        }
    }
    return false;
}

}  // namespace tallygate
