/*
 * Checks CRJFields, a list of shared CRJField objects addressed by 1-based position, and its
 * toJson output. Items are shared pointers, so changes made through a returned or added field show
 * in the list. Positions outside 1 to Count give null and leave the list alone. The JSON cases run
 * under both states of the NoValNoField switch, set through the fixture's SetSwitches.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <tallygate/CRJFields.h>
#include <tallygate/Error.h>

#include "SwitchesFixture.h"

namespace tallygate {
namespace {

using test::CustdataTest;
using FieldsTest = CustdataTest;

// Collects the field names in list order for comparison.
std::vector<std::string> Names(const CRJFields& fields) {
    std::vector<std::string> names;
    for (const auto& field : fields) names.push_back(field->Name);
    return names;
}

TEST_F(FieldsTest, SharesItsFieldObjectsWithCallers) {
    CRJFields fields;
    const auto added = fields.Add("A", 1);
    // Add returns the same object the list holds, not a copy.
    EXPECT_EQ(fields.Item(1), added);
    added->Value = "changed";

    auto mine = std::make_shared<CRJField>();
    mine->Name = "B";
    fields.AddObj(mine);
    EXPECT_EQ(fields.Item(2), mine);
    mine->Value = 7;

    // Both values are written as text, the integer 7 as "7".
    EXPECT_EQ(fields.toJson().dump(), R"({"A":"changed","B":"7"})");

    fields.Remove(1);
    EXPECT_EQ(added->Value.ToText(), "changed") << "a removed field lives on with its holder";
    EXPECT_EQ(Names(fields), std::vector<std::string>{"B"});
}

TEST_F(FieldsTest, PositionsOutsideTheListGiveNoObjectAndChangeNothing) {
    CRJFields fields;
    fields.Add("A");
    fields.Add("B");
    fields.Add("C");
    // Covers zero, one past the end, negatives and the 16-bit limits; none of them may return or
    // remove anything.
    for (int index : {0, 4, -1, -32768, 32767}) {
        EXPECT_EQ(fields.Item(index), nullptr) << index;
        fields.Remove(index);
        EXPECT_EQ(Names(fields), (std::vector<std::string>{"A", "B", "C"})) << index;
    }
    fields.Remove(2);
    EXPECT_EQ(Names(fields), (std::vector<std::string>{"A", "C"}));
    // After position 2 is removed, C moves up into it.
    EXPECT_EQ(fields.Item(2)->Name, "C");
}

TEST_F(FieldsTest, FindIsExactAndReturnsTheFirstOfDuplicateNames) {
    CRJFields fields;
    fields.Add("Code", 1);
    fields.Add("Name", "x");
    fields.Add("Code", 2);
    EXPECT_EQ(fields.Count(), 3);
    // Find gives the 1-based position of the first exact, case-sensitive match, and -1 otherwise.
    EXPECT_EQ(fields.Find("Code"), 1);
    EXPECT_EQ(fields.Find("Name"), 2);
    EXPECT_EQ(fields.Find("code"), -1);
    EXPECT_EQ(fields.Find("Cod"), -1);
    EXPECT_EQ(fields.Find(""), -1);
}

TEST_F(FieldsTest, ClearEmptiesTheListAndCopyItemCopiesNameAndValue) {
    CRJFields fields;
    fields.Clear();
    EXPECT_EQ(fields.Count(), 0);
    fields.Add("A", 1.5);
    CRJField target;
    fields.CopyItem(target, *fields.Item(1));
    EXPECT_EQ(target.Name, "A");
    EXPECT_EQ(target.Value, Variant(1.5));
    fields.Clear();
    EXPECT_EQ(fields.Count(), 0);
    EXPECT_EQ(fields.toJson().dump(), "{}");
}

TEST_F(FieldsTest, NewFieldHoldsEmptyNameAndEmptyText) {
    const CRJField field;
    EXPECT_EQ(field.Name, "");
    EXPECT_EQ(field.Value, Variant(std::string()));
}

struct JsonCase {
    const char* label;
    std::vector<std::pair<std::string, Variant>> fields;
    const char* switchOff;  // NoValNoField off
    const char* switchOn;   // NoValNoField on
};

TEST_F(FieldsTest, SerialisesEachKindOfFieldUnderBothSwitchStates) {
    // Names ending in [] or {} lose the suffix and have their text parsed as JSON; the text, not
    // the suffix, decides array or object, and a one-character name has no suffix. With
    // NoValNoField on, empty values and empty suffix fields are left out, and an empty later
    // duplicate does not overwrite an earlier value.
    const JsonCase cases[] = {
        {"empty list", {}, "{}", "{}"},
        {"empty values",
         {{"T", ""}, {"N", Null}, {"E", Variant()}, {"V", "v"}},
         R"({"T":"","N":"","E":"","V":"v"})",
         R"({"V":"v"})"},
        {"plain values become strings",
         {{"I", 12}, {"D", 2.5}, {"B", true}},
         R"({"I":"12","D":"2.5","B":"True"})",
         R"({"I":"12","D":"2.5","B":"True"})"},
        {"array of numbers stays numbers", {{"list[]", "[1, 2]"}}, R"({"list":[1,2]})", R"({"list":[1,2]})"},
        {"object suffix", {{"obj{}", R"({"k":"v","n":3})"}}, R"({"obj":{"k":"v","n":3}})",
         R"({"obj":{"k":"v","n":3}})"},
        {"the text decides array or object", {{"x[]", R"({"a":1})"}}, R"({"x":{"a":1}})", R"({"x":{"a":1}})"},
        {"name exactly []", {{"[]", "[true]"}}, R"({"":[true]})", R"({"":[true]})"},
        {"name exactly {}", {{"{}", "{}"}}, R"({"":{}})", R"({"":{}})"},
        {"one-character name carries no suffix", {{"]", "[1]"}, {"}", "v"}}, R"({"]":"[1]","}":"v"})",
         R"({"]":"[1]","}":"v"})"},
        {"suffix field with empty value", {{"list[]", ""}}, R"({"list":null})", "{}"},
        {"duplicate names keep the first place and the last value",
         {{"A", 1}, {"B", 2}, {"A", 3}},
         R"({"A":"3","B":"2"})",
         R"({"A":"3","B":"2"})"},
        {"an empty later duplicate",
         {{"A", 1}, {"A", ""}},
         R"({"A":""})",
         R"({"A":"1"})"},
    };
    for (const auto& c : cases) {
        CRJFields fields;
        for (const auto& [name, value] : c.fields) fields.Add(name, value);
        // The first argument turns NoValNoField off and then on, matching switchOff and switchOn.
        SetSwitches(false, false);
        EXPECT_EQ(fields.toJson().dump(), c.switchOff) << c.label;
        SetSwitches(true, false);
        EXPECT_EQ(fields.toJson().dump(), c.switchOn) << c.label;
    }
}

TEST_F(FieldsTest, EmbeddedFieldWhoseTextIsNoJsonArrayOrObjectIsAnError) {
    // Even valid JSON raises when it is a number or a string rather than an array or object.
    for (const char* text : {"not json", "[1,", "42", "\"text\""}) {
        CRJFields fields;
        fields.Add("ok", "kept");
        fields.Add("bad[]", text);
        EXPECT_THROW(fields.toJson(), Error) << text;
    }
}

TEST_F(FieldsTest, ListStopsAtTheLargest16BitPositionWithAClearError) {
    CRJFields fields;
    // Fills the list to 32767 entries, the largest 16-bit signed position.
    for (int i = 0; i < 32767; ++i) fields.Add("F");
    EXPECT_EQ(fields.Count(), 32767);
    // Both ways of adding raise once the list is full, and nothing is added.
    EXPECT_THROW(fields.Add("one too many"), Error);
    EXPECT_THROW(fields.AddObj(std::make_shared<CRJField>()), Error);
    EXPECT_EQ(fields.Count(), 32767);
    EXPECT_NE(fields.Item(32767), nullptr);
    EXPECT_EQ(fields.Find("one too many"), -1);
}

TEST_F(FieldsTest, AddObjRejectsNoObject) {
    CRJFields fields;
    // A null pointer is refused by raising, and the list stays empty.
    EXPECT_THROW(fields.AddObj(nullptr), Error);
    EXPECT_EQ(fields.Count(), 0);
}

}  // namespace
}  // namespace tallygate
