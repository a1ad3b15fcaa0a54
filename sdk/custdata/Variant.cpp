/*
 * Turns a Variant into display text by visiting the alternative it holds. An empty variant and
 * null give empty text; numbers go through std::to_chars, booleans become "True" or "False", and
 * date-times become "YYYY-MM-DD hh:mm:ss".
 */
#include <tallygate/Variant.h>

#include <array>
#include <charconv>
#include <cstdio>

namespace tallygate {

namespace {

// std::to_chars gives plain decimals for integers and, for doubles, the
// shortest text that reads back to the same value, with "." whatever the
// locale says.
template <class Number>
std::string NumberText(Number number) {
    // 32 characters hold any 64-bit integer and the shortest text of any double.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    return std::string(buffer.data(), result.ptr);
}

std::string DateTimeText(DateTime when) {
    // Flooring to whole days keeps the time of day non-negative before 1970: 1969-12-31 23:30
    // gives that day and 23:30:00.
    const auto day = std::chrono::floor<std::chrono::days>(when);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{when - day};
    std::array<char, 48> buffer{};
    // hh_mm_ss gives whole seconds here, so fractions of a second are dropped.
    const int size = std::snprintf(buffer.data(), buffer.size(), "%04d-%02u-%02u %02d:%02d:%02d",
                                   static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                                   static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                                   static_cast<int>(time.minutes().count()),
                                   static_cast<int>(time.seconds().count()));
    return std::string(buffer.data(), static_cast<std::size_t>(size));
}

struct TextOf {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(NullValue) const { return {}; }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int64_t number) const { return NumberText(number); }
    std::string operator()(double number) const { return NumberText(number); }
    std::string operator()(bool flag) const { return flag ? "True" : "False"; }
    std::string operator()(DateTime when) const { return DateTimeText(when); }
};

}  // namespace

std::string Variant::ToText() const { return std::visit(TextOf{}, value_); }

}  // namespace tallygate
