/*
 * Checks Variant::ToText, the single text form a value takes when it is serialised. Empty and Null
 * values give empty text, numbers give their shortest form, booleans give a capitalised word, and
 * DateTime values give a "YYYY-MM-DD hh:mm:ss" stamp.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <tallygate/Variant.h>

namespace tallygate {
namespace {

using namespace std::chrono;

DateTime At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    // Builds a DateTime from local calendar parts. The 1969 case shows that times before 1970
    // print the same way.
    return local_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

TEST(VariantToText, GivesTheOneTextFormOfEveryKindOfValue) {
    const std::pair<Variant, const char*> cases[] = {
        {Variant(), ""},
        {Variant(Null), ""},
        {Variant(""), ""},
        {Variant("  mixed 中文 text "), "  mixed 中文 text "},
        {Variant(12), "12"},
        {Variant(-7), "-7"},
        {Variant(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Variant(0.1), "0.1"},
        {Variant(3.0), "3"},
        {Variant(-2.5), "-2.5"},
        {Variant(1e21), "1e+21"},
        {Variant(1.0 / 3.0), "0.3333333333333333"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(At(2016, 7, 19, 13, 5, 9)), "2016-07-19 13:05:09"},
        {Variant(At(2024, 1, 2, 0, 0, 0)), "2024-01-02 00:00:00"},
        {Variant(At(1969, 12, 31, 23, 59, 59)), "1969-12-31 23:59:59"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(value.ToText(), text) << text;
}

TEST(VariantToText, ShortestDoubleTextReadsBackToTheSameValue) {
    for (double number : {0.1 + 0.2, 1e-300, 123456.789, -0.0001, 1.7976931348623157e308}) {
        // stod of each text must give back exactly the same double, so ToText writes enough digits
        // to round-trip, up to the largest finite double.
        EXPECT_EQ(std::stod(Variant(number).ToText()), number);
    }
}

}  // namespace
}  // namespace tallygate
