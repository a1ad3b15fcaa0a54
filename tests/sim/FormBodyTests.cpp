// The form body arrives encoded or raw; the custdata runs to the end.
#include <gtest/gtest.h>

#include "FormBody.h"

namespace tallysim {
namespace {

TEST(SimFormBody, ReadsRawAndEncodedValues) {
    struct Case {
        const char* body;
        const char* lastName;
        FormFields expected;
    };
    // The field named lastName takes the rest of the body verbatim, inner ampersands and percent
    // signs included, while percent-encoded values are decoded and a raw space or plus stays as it
    // is. A piece with no equals sign joins the previous value, as in eid=10&01, a lone percent
    // survives, and an absent last field is left out.
    const Case cases[] = {
        {R"(eid=1&custdata={"Sql":"a&custdata=b","x":"%41+ %"})", "custdata",
         {{"eid", "1"}, {"custdata", R"({"Sql":"a&custdata=b","x":"%41+ %"})"}}},
        {"timestamp=2026-12-12%2023%3A59%3A01&custdata=%7B%22a%22%3A%22%2B%26%22%7D", "custdata",
         {{"timestamp", "2026-12-12 23:59:01"}, {"custdata", R"({"a":"+&"})"}}},
        {"timestamp=2026-12-12 23:59:01&state=a+b&custdata=[1]", "custdata",
         {{"timestamp", "2026-12-12 23:59:01"}, {"state", "a+b"}, {"custdata", "[1]"}}},
        {R"(CustData={"Method":"x"})", "CustData", {{"CustData", R"({"Method":"x"})"}}},
        {"Method=m&CustData=not json %41", "CustData", {{"Method", "m"}, {"CustData", "not json %41"}}},
        {"eid=10&01&timestamp=x&note=100%", "", {{"eid", "10&01"}, {"timestamp", "x"}, {"note", "100%"}}},
        {"Method=m", "CustData", {{"Method", "m"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseFormBody(c.body, c.lastName), c.expected) << c.body;
    }
}

}  // namespace
}  // namespace tallysim
