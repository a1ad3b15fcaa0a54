/*
 * Checks ModMain's two version helpers against tables of inputs and expected results, naming the
 * inputs in each failure.
 */
#include "ModMain.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionRule, DecidesWhetherAnUpdateIsDue)
{
    struct Case {
        const char* installed;
        const char* published;
        bool due;
    };
    // Rows are installed, published, due: "1.2" to "1.10" must be due, so plain text order may not
    // decide, and an empty published version is never due.
    const Case cases[] = {
        {"1.2", "1.10", true},   {"2.0", "1.5", false},   {"1.2", "1.2.0", true}, {"1.2.0", "1.2", false},
        {"1.0", "1.00", false},  {"1.2", "1.2", false},   {"", "1.0", true},      {"1.0", "", false},
        {"", "", false},         {"1.9.9", "2", true},    {"1.2b", "1.3a", true}, {"1.x", "1.0", false},
        {"9.99", "10.0", true},  {"1.2.3", "1.2.4", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModMain::UpdateDue(c.installed, c.published), c.due)
            << "installed " << c.installed << ", published " << c.published;
    }
}

TEST(VersionRule, ReadsTheNumberATextBeginsWith)
{
    struct Case {
        const char* text;
        double value;
    };
    // A text with no leading number, such as "on" or an empty one, reads as 0, and "0x10" stops
    // before the x.
    const Case cases[] = {{"1", 1}, {" 2", 2}, {"0", 0}, {"", 0}, {"on", 0}, {"3abc", 3},
                          {"-1", -1}, {"1.5", 1.5}, {".5", 0.5}, {"0x10", 0}, {"1e2", 100}};
    for (const Case& c : cases) EXPECT_EQ(ModMain::LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
