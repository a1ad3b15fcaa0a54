#include "JsonReader.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "TextHelpers.h"
#include "WebApi.h"

namespace tallygate {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits after "\u" at text, or -1.
long CodeUnitAt(const char* text, const char* end) {
    if (end - text < 4) return -1;
    long unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool IsHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Of eight bytes in a string, how many need no look of their own: no
// quote, no backslash, no control character and nothing beyond ASCII. Each
// test below marks the high bit of the first byte it matches exactly
// (borrows only spoil the bytes after it), so the lowest mark is the first
// byte to look at.
int PlainBytes8(const char* at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const auto below = [&](std::uint64_t v, unsigned char n) { return (v - kOnes * n) & ~v & kHighs; };
    const std::uint64_t marks =
        (word & kHighs) | below(word, 0x20) | below(word ^ (kOnes * '"'), 1) | below(word ^ (kOnes * '\\'), 1);
    return std::countr_zero(marks) / 8;
}

// How many bytes the well-formed UTF-8 sequence at text has (0 if none).
int Utf8Length(const unsigned char* text, std::ptrdiff_t left) {
    const unsigned char lead = text[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || text[1] < low || text[1] > high) return 0;
    for (int i = 2; i < length; ++i) {
        if (text[i] < 0x80 || text[i] > 0xBF) return 0;
    }
    return length;
}

// The power of ten of a number's leading digit, saturated far beyond what
// a double holds: tells a number too large from one too small.
long long DecimalMagnitude(std::string_view number) {
    std::size_t at = number.starts_with('-') ? 1 : 0;
    while (at < number.size() && number[at] == '0') ++at;
    long long magnitude = 0;
    while (at < number.size() && IsDigit(number[at])) ++magnitude, ++at;
    if (at < number.size() && number[at] == '.') {
        ++at;
        if (magnitude == 0) {
            while (at < number.size() && number[at] == '0') --magnitude, ++at;
        }
        while (at < number.size() && IsDigit(number[at])) ++at;
    }
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        const bool negative = number[at] == '-';
        if (number[at] == '-' || number[at] == '+') ++at;
        long long exponent = 0;
        for (; at < number.size(); ++at) exponent = std::min(exponent * 10 + (number[at] - '0'), 1000000000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

// A parsed document refuses a number only when it is too large for a
// double; one too small becomes zero.
bool TooLarge(std::string_view number) {
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc()) return !std::isfinite(value);
    return DecimalMagnitude(number) > 0;
}

char SimpleEscape(char c) {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;
    }
}

// The contents of a string the scan accepted, escapes resolved.
std::string Unescaped(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (;;) {
        const std::size_t backslash = raw.find('\\');
        out.append(raw.substr(0, backslash));
        if (backslash == std::string_view::npos) return out;
        const char kind = raw[backslash + 1];
        if (kind != 'u') {
            out += SimpleEscape(kind);
            raw.remove_prefix(backslash + 2);
            continue;
        }
        const char* unit = raw.data() + backslash + 2;
        long codePoint = CodeUnitAt(unit, raw.data() + raw.size());
        std::size_t used = 6;
        if (IsHighSurrogate(codePoint)) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (CodeUnitAt(unit + 6, raw.data() + raw.size()) - 0xDC00);
            used = 12;
        }
        AppendUtf8(out, static_cast<char32_t>(codePoint));
        raw.remove_prefix(backslash + used);
    }
}

// A number the checks accepted, as the document holds it: an integer when
// it is written as one and fits 64 bits, a double otherwise.
Json NumberValue(std::string_view number, bool whole) {
    const char* first = number.data();
    const char* last = first + number.size();
    if (whole && number.starts_with('-')) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) return Json(value);
    } else if (whole) {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) return Json(value);
    }
    double value = 0;
    if (std::from_chars(first, last, value).ec == std::errc()) return Json(value);
    // Too small for a double: what the parser makes of it (zero or a
    // subnormal), rare enough to ask it.
    return Json::parse(number);
}

}  // namespace

// One pass over the text, checking it as the JSON parser would. Given a
// value to fill, it builds the document as it goes; without one it notes
// the members of the outer object and of the objects directly in it.
class JsonScan {
public:
    JsonScan(std::string_view text, JsonReader* reader)
        : at_(text.data()), end_(text.data() + text.size()), reader_(reader) {}

    bool Document(Json* out) {
        // A byte-order mark may open the text, and a NUL byte ends it as
        // the end of the text does.
        if (end_ - at_ >= 1 && static_cast<unsigned char>(*at_) == 0xEF) {
            if (end_ - at_ < 3 || std::memcmp(at_, "\xEF\xBB\xBF", 3) != 0) return false;
            at_ += 3;
        }
        SkipBlanks();
        const char* begin = at_;
        if (at_ == end_ || (*at_ != '{' && *at_ != '[')) return false;
        if (!Value(0, out)) return false;
        if (reader_) reader_->root_ = std::string_view(begin, static_cast<std::size_t>(at_ - begin));
        SkipBlanks();
        // What follows a NUL byte is never read, but its brackets still count.
        return at_ == end_ || (*at_ == '\0' && !NestsTooDeep(std::string_view(at_, static_cast<std::size_t>(end_ - at_))));
    }

private:
    const char* at_;
    const char* end_;
    JsonReader* reader_;

    void SkipBlanks() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    }

    bool Take(char c) {
        SkipBlanks();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }

    // level: how many objects and arrays hold the value.
    bool Value(int level, Json* out) {
        SkipBlanks();
        if (at_ == end_) return false;
        switch (*at_) {
            case '{': return level < kMaxJsonDepth && Object(level + 1, out);
            case '[': return level < kMaxJsonDepth && Array(level + 1, out);
            case '"': return StringValue(out);
            case 't': return Literal("true", out, true);
            case 'f': return Literal("false", out, false);
            case 'n': return Literal("null", out, nullptr);
            default: return Number(out);
        }
    }

    bool Object(int level, Json* out) {
        const char* object = at_++;
        Json::object_t* members = out ? &(*out = Json::object()).get_ref<Json::object_t&>() : nullptr;
        if (Take('}')) return true;
        do {
            SkipBlanks();
            std::string_view name;
            if (at_ == end_ || *at_ != '"' || !String(name) || !Take(':')) return false;
            SkipBlanks();
            const char* value = at_;
            // A repeated name keeps its first place and takes the last value.
            if (!Value(level, members ? &((*members)[Unescaped(name)] = Json()) : nullptr)) return false;
            if (reader_ && level <= 2) {
                reader_->members_.push_back({object, name, std::string_view(value, static_cast<std::size_t>(at_ - value))});
            }
        } while (Take(','));
        return Take('}');
    }

    bool Array(int level, Json* out) {
        ++at_;
        Json::array_t* items = out ? &(*out = Json::array()).get_ref<Json::array_t&>() : nullptr;
        if (Take(']')) return true;
        do {
            if (!Value(level, items ? &items->emplace_back() : nullptr)) return false;
        } while (Take(','));
        return Take(']');
    }

    bool Literal(std::string_view word, Json* out, Json value) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0) return false;
        at_ += word.size();
        if (out) *out = std::move(value);
        return true;
    }

    bool Digits() {
        const char* first = at_;
        while (at_ != end_ && IsDigit(*at_)) ++at_;
        return at_ != first;
    }

    bool Number(Json* out) {
        const char* begin = at_;
        if (*at_ == '-') ++at_;
        if (at_ == end_ || !IsDigit(*at_)) return false;
        if (*at_ == '0') {
            ++at_;
        } else {
            Digits();
        }
        bool whole = true;
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            whole = false;
            if (!Digits()) return false;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            whole = false;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (!Digits()) return false;
        }
        const std::string_view number(begin, static_cast<std::size_t>(at_ - begin));
        // Up to eighteen digits always fit a 64-bit integer.
        if (!(whole && number.size() <= 18) && TooLarge(number)) return false;
        if (out) *out = NumberValue(number, whole);
        return true;
    }

    bool StringValue(Json* out) {
        std::string_view raw;
        if (!String(raw)) return false;
        if (out) *out = Unescaped(raw);
        return true;
    }

    // raw: what stands between the quotes.
    bool String(std::string_view& raw) {
        const char* begin = ++at_;
        for (;;) {
            for (int plain = 8; plain == 8 && end_ - at_ >= 8; at_ += plain) plain = PlainBytes8(at_);
            if (at_ == end_) return false;
            const unsigned char c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                raw = std::string_view(begin, static_cast<std::size_t>(at_++ - begin));
                return true;
            }
            if (c == '\\') {
                if (!Escape()) return false;
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                ++at_;
            } else {
                const int length = Utf8Length(reinterpret_cast<const unsigned char*>(at_), end_ - at_);
                if (length == 0) return false;
                at_ += length;
            }
        }
    }

    bool Escape() {
        if (end_ - at_ < 2) return false;
        if (at_[1] != 'u') {
            at_ += 2;
            return SimpleEscape(at_[-1]) != 0;
        }
        const long unit = CodeUnitAt(at_ + 2, end_);
        if (unit < 0 || IsLowSurrogate(unit)) return false;
        at_ += 6;
        if (!IsHighSurrogate(unit)) return true;
        if (end_ - at_ < 6 || at_[0] != '\\' || at_[1] != 'u' || !IsLowSurrogate(CodeUnitAt(at_ + 2, end_))) return false;
        at_ += 6;
        return true;
    }
};

std::optional<JsonReader> JsonReader::Read(std::string_view text) {
    JsonReader reader;
    if (!JsonScan(text, &reader).Document(nullptr)) return std::nullopt;
    return reader;
}

Json JsonReader::Parse(std::string_view text) {
    Json document;
    if (!JsonScan(text, nullptr).Document(&document)) return Json();
    return document;
}

std::optional<std::string_view> JsonReader::Member(std::string_view object, std::string_view name) const {
    for (auto entry = members_.rbegin(); entry != members_.rend(); ++entry) {
        if (entry->object != object.data()) continue;
        const bool plain = entry->name.find('\\') == std::string_view::npos;
        if (plain ? entry->name == name : Unescaped(entry->name) == name) return entry->value;
    }
    return std::nullopt;
}

Json ValueAt(std::string_view value) { return Json::parse(value.begin(), value.end(), nullptr, false); }

std::string TextAt(std::string_view value) {
    if (value.starts_with('"')) return Unescaped(value.substr(1, value.size() - 2));
    return ValueText(ValueAt(value));
}

}  // namespace tallygate
