#pragma once
// The value of a custdata field: text, a number, a date and time, a Boolean,
// Null, or empty.
#include <tallygate/Export.h>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tallygate {

struct TALLYGATE_API NullValue {
    bool operator==(const NullValue&) const = default;
};
inline constexpr NullValue Null{};

// A local date and time, to the second.
using DateTime = std::chrono::local_seconds;

class TALLYGATE_API Variant {
public:
    using Storage = std::variant<std::monostate, NullValue, std::string, std::int64_t, double, bool, DateTime>;

    Variant() = default;  // empty
    Variant(NullValue) : value_(NullValue{}) {}
    Variant(std::string text) : value_(std::move(text)) {}
    Variant(std::string_view text) : value_(std::string(text)) {}
    Variant(const char* text) : value_(std::string(text)) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Variant(T number) : value_(static_cast<std::int64_t>(number)) {}
    Variant(double number) : value_(number) {}
    Variant(bool flag) : value_(flag) {}
    Variant(DateTime when) : value_(when) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsNull() const { return std::holds_alternative<NullValue>(value_); }
    const Storage& storage() const { return value_; }

    // The one text form of every value: empty and Null give the empty text,
    // text stays as it is, integers are plain decimals, other numbers the
    // shortest form that reads back to the same value with "." as decimal
    // separator, Booleans "True" and "False", dates "yyyy-MM-dd hh:mm:ss".
    std::string ToText() const;

    bool operator==(const Variant&) const = default;

private:
    Storage value_;
};

}  // namespace tallygate
