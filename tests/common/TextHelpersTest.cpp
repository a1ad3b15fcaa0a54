/*
 * Tests the text helpers one at a time. Masking counts characters rather than bytes, and
 * timestamps are checked with TZ forced to UTC. RandomInt and NewState are checked statistically.
 * The case-insensitive search is compared with a plain lower-cased search over random texts. The
 * decimal readers run through one shared table twice, in the default locale and under
 * CommaDecimalLocale, so both must agree.
 */
#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "CommaDecimalLocale.h"
#include "TextHelpers.h"

namespace tallygate {
namespace {

TEST(MaskText, KeepsFourCharactersAtEachEnd) {
    // Up to eight characters are shown whole; beyond that, four stay at each end. "123456789"
    // hides its one middle character, and ten CJK characters hide two, with one star per character
    // rather than per byte.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"12345678", "12345678"},
        {"123456789", "1234*6789"},
        {"demo-secret-value", "demo*********alue"},
        {"一二三四五六七八九十", "一二三四**七八九十"},
    };
    for (const auto& [text, masked] : cases) EXPECT_EQ(MaskText(text), masked) << text;
}

TEST(MaskSecret, HidesShortSecretsWholeAndLongOnesAsMaskText) {
    // Eight characters or fewer become all stars, one per character, so "一二三" gives three. Longer
    // secrets are masked as MaskText does.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a", "*"},
        {"12345678", "********"},
        {"一二三", "***"},
        {"123456789", "1234*6789"},
        {"demo-secret-", "demo****ret-"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(MaskSecret(text), shown) << text;
}

TEST(Timestamp, IsLocalTimeOnTheTwentyFourHourClock) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(FormatTimestamp(std::chrono::system_clock::from_time_t(1468933509)), "2016-07-19 13:05:09");
    EXPECT_EQ(FormatTimestamp(std::chrono::system_clock::from_time_t(1468890000)), "2016-07-19 01:00:00");
    EXPECT_EQ(NowTimestamp().size(), 19u);
    // A second argument is a strftime-style format that replaces the default one.
    EXPECT_EQ(FormatTimestamp(std::chrono::system_clock::from_time_t(1468933509), "%Y%m%d%H%M%S"), "20160719130509");
}

TEST(ElapsedText, ShowsMillisecondsBelowASecondAndRoundsHalvesToEven) {
    // Below 1000 ms the text is seconds with up to three decimals and no trailing zeros, so 120
    // gives "0.12". From 1000 on it shows whole seconds, with halves going to the even neighbour:
    // 1500 and 2500 both give "2", and 3500 gives "4".
    const std::pair<long long, const char*> cases[] = {{0, "0"},      {5, "0.005"},  {120, "0.12"}, {999, "0.999"},
                                                       {1000, "1"},   {1499, "1"},   {1500, "2"},   {2500, "2"},
                                                       {3500, "4"},   {30000, "30"}};
    for (const auto& [ms, text] : cases) EXPECT_EQ(ElapsedText(ms), text) << ms;
}

TEST(RandomInt, StaysInBoundsAndIsUniform) {
    // 124000 draws over 62 values expect 2000 each. counts has 63 slots so a value indexes it
    // directly, and slot 0 stays unused.
    constexpr int kDraws = 62 * 2000;
    std::array<int, 63> counts{};
    for (int i = 0; i < kDraws; ++i) {
        const int value = RandomInt(1, 62);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 62);
        ++counts[static_cast<std::size_t>(value)];
    }
    // Chi-square with 61 degrees of freedom: 100 is beyond the 0.999 quantile.
    double chiSquare = 0;
    for (int v = 1; v <= 62; ++v) {
        const double expected = kDraws / 62.0;
        chiSquare += (counts[static_cast<std::size_t>(v)] - expected) * (counts[static_cast<std::size_t>(v)] - expected) /
                     expected;
    }
    EXPECT_LT(chiSquare, 100.0);
}

TEST(NewState, DrawsSixteenAlphanumericsAfreshEvenWithinOneClockTick) {
    std::set<std::string> states;
    // A thousand calls in a tight loop must all differ.
    for (int i = 0; i < 1000; ++i) {
        const std::string state = NewState();
        ASSERT_EQ(state.size(), 16u);
        for (char c : state) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << state;
        states.insert(state);
    }
    EXPECT_EQ(states.size(), 1000u);
}

TEST(NoCaseHelpers, IgnoreLetterCase) {
    EXPECT_TRUE(StartsWithNoCase("HTTPS://host", "http"));
    // A text shorter than the prefix gives false, not a partial match.
    EXPECT_FALSE(StartsWithNoCase("htt", "http"));
    // ASCII letters are folded, and non-ASCII bytes around the needle do not stop a match.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"<b>fw-1 AT FW-NODE</b>", "FW-1 at fw-node", true},
        {"ends with messagedetail", "MessageDetail", true},
        {"MESSAGEDETAIL", "MessageDetail", true},
        {"mmmessagedetai", "MessageDetail", false},
        {"message", "MessageDetail", false},
        {"", "x", false},
        {"中文MessageDetail中文", "messagedetail", true},
    };
    for (const auto& [text, needle, found] : cases) EXPECT_EQ(ContainsNoCase(text, needle), found) << text;
}

TEST(NoCaseHelpers, ContainsAgreesWithAPlainSearchAcrossBlockEdges) {
    // Texts of every length around the sixteen-byte blocks, from bytes that
    // fold onto each other ('@' and '`' differ only in bit 0x20 too).
    const std::string alphabet = "mMlLaA@`x-";
    const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // The fixed seed 7 makes a failing text repeat on every run. Texts are 0 to 69 bytes long and
    // needles 1 to 4.
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::string text(static_cast<std::size_t>(random() % 70), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        std::string needle(1 + random() % 4, ' ');
        for (char& c : needle) c = alphabet[random() % alphabet.size()];
        // The reference folds with std::tolower, which keeps '@' and '`' apart.
        const bool expected = lower(text).find(lower(needle)) != std::string::npos;
        ASSERT_EQ(ContainsNoCase(text, needle), expected) << text << " / " << needle;
    }
}

}  // namespace
}  // namespace tallygate

namespace tallygate {
namespace {

// leading is what LeadingDecimal reads from the start of text, and used is how many characters it
// took, checked only when something was read. whole is what WholeDecimal reads from the entire
// text.
struct DecimalCase {
    const char* text;
    std::optional<double> leading;
    std::size_t used;
    std::optional<double> whole;
};

// Every number the library reads from outside text (answer statuses,
// stored switches and channels) goes through these two.
const DecimalCase kDecimalCases[] = {
    {"200", 200, 3, 200},
    {" 200 ", 200, 4, 200},
    {"\t-1", -1, 3, -1},
    {"+7", 7, 2, 7},
    {"2.5", 2.5, 3, 2.5},
    {".5", 0.5, 2, 0.5},
    {"5.", 5, 2, 5},
    {"2e2", 200, 3, 200},
    {"200.0", 200, 5, 200},
    {"200abc", 200, 3, std::nullopt},
    {"200,5", 200, 3, std::nullopt},
    {"0xC8", 0, 1, std::nullopt},
    {"0x1", 0, 1, std::nullopt},
    {"1e", 1, 1, std::nullopt},
    {"", std::nullopt, 0, std::nullopt},
    {"   ", std::nullopt, 0, std::nullopt},
    {"abc", std::nullopt, 0, std::nullopt},
    {"-", std::nullopt, 0, std::nullopt},
    {".", std::nullopt, 0, std::nullopt},
    {"- 5", std::nullopt, 0, std::nullopt},
    {"inf", std::nullopt, 0, std::nullopt},
    {"nan", std::nullopt, 0, std::nullopt},
    {"&H10", std::nullopt, 0, std::nullopt},
    {"1e999", std::nullopt, 0, std::nullopt},
};

void ExpectDecimalCases() {
    for (const DecimalCase& c : kDecimalCases) {
        std::size_t used = 0;
        // " 200 " uses 4 characters, taking the leading space but not the trailing one, yet reads
        // whole. "1e" uses 1 because an exponent needs digits, "0xC8" reads only the 0, and
        // "1e999" is refused outright.
        EXPECT_EQ(LeadingDecimal(c.text, &used), c.leading) << c.text;
        if (c.leading) {
            EXPECT_EQ(used, c.used) << c.text;
        }
        EXPECT_EQ(WholeDecimal(c.text), c.whole) << c.text;
    }
}

TEST(Decimal, ReadsOnlyDecimalNumbers) { ExpectDecimalCases(); }

TEST(Decimal, ReadsTheSameInACommaDecimalLocale) {
    // While german lives, the same table must hold: "2.5" still reads as 2.5, and "200,5" still
    // stops at the comma.
    const test::CommaDecimalLocale german;
    ExpectDecimalCases();
}

}  // namespace
}  // namespace tallygate
