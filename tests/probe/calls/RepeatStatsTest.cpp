// The figures of a run of repeated sends, without any window.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RepeatStats.h"

namespace tallyprobe {
namespace {

// A successful sample carrying the given ms; Failed gives a failing one with a fixed 5 ms and the
// error text, and both count as sends.
RepeatSample Sent(std::int64_t ms) { return {0, ms, true, ""}; }
RepeatSample Failed(const std::string& error) { return {0, 5, false, error}; }

// Expected figures follow the nearest rank: the p-th percentile is the ceil(p/100 × n)-th smallest
// time. With 20 sends the 95th is the ceil(19) = 19th, with 21 the ceil(19.95) = 20th; the median
// of 4 is the ceil(2) = 2nd, the lower middle, and the median of 5 is the ceil(2.5) = 3rd.
TEST(RepeatStatsTest, TimesAreTheNearestRankOfEverySend) {
    struct Case {
        const char* name;
        // Deliberately unsorted, so any figure read by position in sending order would fail.
        std::vector<std::int64_t> ms;  // in the order sent
        TimeFigures expected;
    } const cases[] = {
        {"one send", {700}, {700, 700, 700, 700}},
        {"two sends: the lower is the median", {300, 100}, {100, 100, 300, 300}},
        {"an even count: the lower middle", {40, 10, 30, 20}, {10, 20, 40, 40}},
        {"an odd count: the middle", {5, 1, 4, 2, 3}, {1, 3, 5, 5}},
        {"equal times", {7, 7, 1, 7}, {1, 7, 7, 7}},
        {"twenty: the 95th is the 19th",
         {20, 3, 17, 1, 9, 14, 6, 19, 11, 2, 16, 8, 13, 5, 18, 10, 4, 15, 7, 12},
         {1, 10, 19, 20}},
        {"twenty-one: the 95th is the 20th",
         {21, 3, 17, 1, 9, 14, 6, 19, 11, 2, 16, 8, 13, 5, 18, 10, 4, 15, 7, 12, 20},
         {1, 11, 20, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepeatStats stats;
        for (std::int64_t ms : c.ms) stats.Add(Sent(ms));
        // Times() is empty before any send; the ASSERT stops this case before the arrow
        // dereferences it.
        ASSERT_TRUE(stats.Times());
        EXPECT_EQ(stats.Times()->min, c.expected.min);
        EXPECT_EQ(stats.Times()->median, c.expected.median);
        EXPECT_EQ(stats.Times()->p95, c.expected.p95);
        EXPECT_EQ(stats.Times()->max, c.expected.max);
        EXPECT_EQ(stats.Sends(), static_cast<int>(c.ms.size()));
    }
}

// Groups are ordered by count, most first; among equal counts the text that reached that count
// earlier stays ahead, so in 甲 乙 丙 丙 乙 the 丙 reaches 2 at the fourth send and 乙 only at the fifth.
TEST(RepeatStatsTest, FailuresAreGroupedByTextMostFrequentFirst) {
    struct Case {
        const char* name;
        std::vector<std::string> errors;  // in the order sent; "" for a success
        std::vector<std::pair<std::string, int>> expected;
    } const cases[] = {
        {"no failure", {"", ""}, {}},
        {"equal counts keep their order", {"甲", "", "乙"}, {{"甲", 1}, {"乙", 1}}},
        {"a later text that comes more often moves up", {"甲", "乙", "", "乙"}, {{"乙", 2}, {"甲", 1}}},
        {"the first to reach a count stays ahead", {"甲", "乙", "丙", "丙", "乙"}, {{"丙", 2}, {"乙", 2}, {"甲", 1}}},
        {"texts differing only in a line break are different failures",
         {"发送请求失败！\r\nCouldn't connect", "发送请求失败！\r\nTimeout", "发送请求失败！\r\nTimeout"},
         {{"发送请求失败！\r\nTimeout", 2}, {"发送请求失败！\r\nCouldn't connect", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepeatStats stats;
        int failures = 0;
        for (const std::string& error : c.errors) {
            // An empty text stands for a success, which adds a send but no failure group.
            stats.Add(error.empty() ? Sent(1) : Failed(error));
            failures += error.empty() ? 0 : 1;
        }
        std::vector<std::pair<std::string, int>> groups;
        for (const FailureCount& group : stats.FailuresByError()) groups.emplace_back(group.error, group.count);
        EXPECT_EQ(groups, c.expected);
        // Failures() must equal the number of non-empty texts, however they group.
        EXPECT_EQ(stats.Failures(), failures);
        EXPECT_EQ(stats.Sends(), static_cast<int>(c.errors.size()));
    }
}

// Clear drops every figure and the kept samples, so the 900 ms failure before it cannot reach the
// max of the next run.
TEST(RepeatStatsTest, ClearForgetsTheRunAndTheNextOneStartsAfresh) {
    RepeatStats stats;
    EXPECT_FALSE(stats.Times()) << "no figures before the first send";
    stats.Add({0, 900, false, "发送请求被防火墙拦截！"});
    stats.Add({1400, 30, true, ""});
    stats.Clear();
    EXPECT_EQ(stats.Sends(), 0);
    EXPECT_EQ(stats.Failures(), 0);
    EXPECT_TRUE(stats.FailuresByError().empty());
    EXPECT_TRUE(stats.Samples().empty());
    EXPECT_FALSE(stats.Times());
    stats.Add({0, 40, true, ""});
    ASSERT_TRUE(stats.Times());
    EXPECT_EQ(stats.Times()->max, 40) << "the earlier run's slow send is gone";
    ASSERT_EQ(stats.Samples().size(), 1u);
    EXPECT_EQ(stats.Samples()[0].ms, 40);
}

}  // namespace
}  // namespace tallyprobe
