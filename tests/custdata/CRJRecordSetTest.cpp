/*
 * Checks CRJRecordSet, an ordered list of field rows. The cases cover adding fresh rows and rows
 * the caller owns, 1-based positions, removal and iteration, and how the two working switches
 * shape the JSON text. Each case starts from the fixture with both switches off, and SetSwitches
 * changes them only for the rest of that case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tallygate/CRJRecordSet.h>
#include <tallygate/Error.h>

#include "SwitchesFixture.h"
#include "WebApi.h"

namespace tallygate {
namespace {

using RecordSetTest = test::CustdataTest;

TEST_F(RecordSetTest, AddAppendsAFreshRowAndAddObjAppendsTheCallersRow) {
    CRJRecordSet rows;
    const auto first = rows.Add();
    first->Add("A", 1);
    EXPECT_EQ(rows.Item(1), first);

    const auto given = std::make_shared<CRJFields>();
    given->Add("G", "given");
    // Add with a row argument still appends and returns a new empty row, not the given one. The
    // given row's fields are not copied, as the {} in the text below shows.
    const auto fresh = rows.Add(given);
    EXPECT_NE(fresh, given);
    EXPECT_EQ(fresh->Count(), 0);
    EXPECT_EQ(rows.Count(), 2);

    // AddObj appends the caller's own pointer, so fields added to given afterwards appear in the
    // set's text.
    rows.AddObj(given);
    EXPECT_EQ(rows.Item(3), given);
    given->Add("H", 2);  // changed after it was added: the set holds the row itself
    EXPECT_EQ(rows.toString(), R"([{"A":"1"},{},{"G":"given","H":"2"}])");
}

TEST_F(RecordSetTest, IteratesRowsInOrderAndIgnoresPositionsOutsideTheList) {
    CRJRecordSet rows;
    for (int i = 1; i <= 3; ++i) rows.Add()->Add("N", i);
    // Positions run from 1. Position 0, one past the end (4) and negatives make Item return
    // nullptr, and Remove ignores them, since three rows are still there before Remove(1).
    for (int index : {0, 4, -1}) {
        EXPECT_EQ(rows.Item(index), nullptr) << index;
        rows.Remove(index);
    }
    // Removing position 1 shifts the rest down, so iteration sees only the values "2" and "3", in
    // order.
    rows.Remove(1);
    std::vector<std::string> seen;
    for (const auto& row : rows) {
        for (const auto& field : *row) seen.push_back(field->Value.ToText());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "3"}));
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(rows.toString(), "[]");
}

struct RowsCase {
    const char* label;
    bool noValNoField;
    bool forGetEg;
    const char* expected;
};

// Rows: 1 "r1", 2 no fields, 3 only an empty value, 4 "r4", 5 "r5".
TEST_F(RecordSetTest, SwitchesDropEmptyRowsAndCutToTheFirstTwoRowsVisited) {
    CRJRecordSet rows;
    rows.Add()->Add("V", "r1");
    rows.Add();
    rows.Add()->Add("V", Null);
    rows.Add()->Add("V", "r4");
    rows.Add()->Add("V", "r5");
    // The cases trace the rows above. With NoValNoField on, rows 2 and 3 go because neither has a
    // non-empty value. With ForGetEg on, output stops after rows 1 and 2. With both on, row 2 is
    // dropped but still uses up the second visit, so only r1 is left.
    const RowsCase cases[] = {
        {"both off", false, false, R"([{"V":"r1"},{},{"V":""},{"V":"r4"},{"V":"r5"}])"},
        {"NoValNoField drops empty rows", true, false, R"([{"V":"r1"},{"V":"r4"},{"V":"r5"}])"},
        {"ForGetEg keeps two rows", false, true, R"([{"V":"r1"},{}])"},
        {"a dropped row still counts as visited", true, true, R"([{"V":"r1"}])"},
    };
    for (const auto& c : cases) {
        SetSwitches(c.noValNoField, c.forGetEg);
        EXPECT_EQ(rows.toJson().dump(), c.expected) << c.label;
    }
}

TEST_F(RecordSetTest, ToStringIndentsOnlyWhileForGetEgIsOn) {
    CRJRecordSet rows;
    rows.Add()->Add("A", "1");
    EXPECT_EQ(rows.toString(), R"([{"A":"1"}])");
    SetSwitches(false, true);
    // With ForGetEg on, toString equals the indented text of toJson, and the newline check
    // confirms the text really is indented.
    EXPECT_EQ(rows.toString(), JsonToText(rows.toJson(), true));
    EXPECT_NE(rows.toString().find('\n'), std::string::npos);
}

TEST_F(RecordSetTest, EmptyRecordSetIsAnEmptyArrayUnderBothSwitches) {
    CRJRecordSet rows;
    EXPECT_EQ(rows.toString(), "[]");
    SetSwitches(true, false);
    EXPECT_EQ(rows.toString(), "[]");
}

TEST_F(RecordSetTest, RowListStopsAtTheLargest16BitPositionWithAClearError) {
    CRJRecordSet rows;
    // 32767 is the largest signed 16-bit value. Once the set holds that many rows, every further
    // Add or AddObj throws Error, even with a null row, and Count is unchanged.
    for (int i = 0; i < 32767; ++i) rows.Add();
    EXPECT_THROW(rows.Add(), Error);
    EXPECT_THROW(rows.AddObj(std::make_shared<CRJFields>()), Error);
    EXPECT_THROW(rows.AddObj(nullptr), Error);
    EXPECT_EQ(rows.Count(), 32767);
}

}  // namespace
}  // namespace tallygate
