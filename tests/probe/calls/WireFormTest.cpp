// Reading back a form body that went out: fields in order, the custdata to
// the end of the body whatever it holds, and the action it names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WireForm.h"

namespace tallyprobe {
namespace {

// One expected field: its name, its value as it stood in the body, and that value after
// percent-decoding.
struct Field {
    std::string name, sent, decoded;
};

struct FormCase {
    const char* what;
    std::string body;
    std::vector<Field> fields;
    std::string custData;
    std::string action;
};

// custdata takes everything after its '=' to the end of the body, & and = included, and its name
// matches in any letter case but only as a whole name. %XX becomes bytes (%E5%BC%A0 gives UTF-8
// 张), while '+' and a lone '%' stay. The expected values decode the encoded JSON but keep %41%42
// and the raw JSON as sent. The action is Data.Action, empty when the custdata does not parse or
// has none.
TEST(WireFormTest, SplitsFieldsAndReadsTheCustDataAndItsAction) {
    // Holds & = % and + inside a string, which splitting or decoding custdata like other fields
    // would cut or change.
    const std::string rawJson = R"({"Data":{"Action":"GetData","Sql":"select 'a&b=c%41+d' as x"}})";
    const std::string encodedJson =
        "%7B%22Data%22%3A%7B%22Action%22%3A%22Push%22%2C%22Note%22%3A%221%262%3D3%2525%2B%22%7D%7D";
    const std::vector<FormCase> cases = {
        {"raw custdata keeps & = % + to the end",
         "Method=m&CustData=" + rawJson,
         {{"Method", "m", "m"}, {"CustData", rawJson, rawJson}},
         rawJson,
         "GetData"},
        {"encoded custdata is decoded into JSON",
         "eid=100001&timestamp=2026-12-13%2005%3A48%3A11&custdata=" + encodedJson,
         {{"eid", "100001", "100001"},
          {"timestamp", "2026-12-13%2005%3A48%3A11", "2026-12-13 05:48:11"},
          {"custdata", encodedJson, R"({"Data":{"Action":"Push","Note":"1&2=3%25+"}})"}},
         R"({"Data":{"Action":"Push","Note":"1&2=3%25+"}})",
         "Push"},
        {"custdata in any letter case, in the middle of the form",
         "CUSTDATA={\"Data\":{\"Action\":\"A\"}}&state=x",
         {{"CUSTDATA", "{\"Data\":{\"Action\":\"A\"}}&state=x", "{\"Data\":{\"Action\":\"A\"}}&state=x"}},
         "{\"Data\":{\"Action\":\"A\"}}&state=x",
         ""},
        {"a plus is no space, a lone percent stays",
         "a=1+2&b=50%&c=%E5%BC%A0",
         {{"a", "1+2", "1+2"}, {"b", "50%", "50%"}, {"c", "%E5%BC%A0", "张"}},
         "",
         ""},
        {"no custdata", "a=1&b=2", {{"a", "1", "1"}, {"b", "2", "2"}}, "", ""},
        {"empty body", "", {}, "", ""},
        {"a name without =", "flag&a=1&custdata=", {{"flag", "", ""}, {"a", "1", "1"}, {"custdata", "", ""}}, "", ""},
        {"a longer name that starts like custdata is an ordinary field",
         "custdatax=1&y=2",
         {{"custdatax", "1", "1"}, {"y", "2", "2"}},
         "",
         ""},
        {"custdata that is no JSON", "custdata=%41%42", {{"custdata", "%41%42", "%41%42"}}, "%41%42", ""},
        {"Data without Action, and Data that is no object",
         R"(custdata={"Data":[1]})",
         {{"custdata", R"({"Data":[1]})", R"({"Data":[1]})"}},
         R"({"Data":[1]})",
         ""},
    };
    for (const FormCase& form : cases) {
        SCOPED_TRACE(form.what);
        // Fields come back in body order, and the expected list is compared position by position.
        const std::vector<FormField> fields = SplitForm(form.body);
        ASSERT_EQ(fields.size(), form.fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, form.fields[i].name);
            EXPECT_EQ(fields[i].sent, form.fields[i].sent);
            EXPECT_EQ(fields[i].decoded, form.fields[i].decoded);
        }
        // CustDataOf gives an empty string when there is no custdata or it is empty, as in the
        // last cases.
        EXPECT_EQ(CustDataOf(fields), form.custData);
        EXPECT_EQ(ActionOf(fields), form.action);
    }
}

}  // namespace
}  // namespace tallyprobe
