/*
 * Tests AnswerModel, a Qt table model filled from a parsed JSON answer, and AutoSizeColumns, which
 * sets the column widths of a QTableView showing it. The shape test feeds answers of many shapes
 * through SetAnswer and reads back every horizontal header and display-role cell. The clearing
 * test checks that ClearRows keeps the columns while Clear drops them too. The sizing test puts a
 * wide answer into a shown view and compares each width with its header's size hint and a cap of
 * Twips(5000).
 */
#include <string>
#include <vector>

#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

#include "AnswerModel.h"
#include "WidgetHelpers.h"

namespace tallyprobe {
namespace {

using tallygate::Json;
using tallygate::Twips;

struct ShapeCase {
    const char* answer;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> cells;
};

// Reads the model as a view would, through index and data, into a row-major grid of display
// strings; a model with no rows gives an empty vector.
std::vector<std::vector<std::string>> Cells(const AnswerModel& model) {
    std::vector<std::vector<std::string>> cells;
    for (int row = 0; row < model.rowCount(); ++row) {
        cells.emplace_back();
        for (int column = 0; column < model.columnCount(); ++column) {
            cells.back().push_back(model.data(model.index(row, column), Qt::DisplayRole).toString().toStdString());
        }
    }
    return cells;
}

TEST(AnswerModel, ColumnsComeFromTheFirstElementAndOddShapesNeverBreakIt) {
    // The expected columns are the keys of the first element, in its order: a key missing later
    // reads "", a key the first element lacks (FExtra) is dropped, and an answer that is no array,
    // is empty or starts with a non-object gives no columns and no rows. A non-object element
    // after the first (7) is a row of empty cells; nested values show as compact JSON, null as "",
    // booleans as True or False.
    const ShapeCase cases[] = {
        {R"([{"FID":1,"FName":"张三"},{"FID":2},{"FName":"王五","FExtra":"x"}])",
         {"FID", "FName"},
         {{"1", "张三"}, {"2", ""}, {"", "王五"}}},
        {R"({"text":"done","Rows":3})", {}, {}},
        {"null", {}, {}},
        {"[]", {}, {}},
        {"[1,2,3]", {}, {}},
        {R"([{"A":{"x":[1,2]},"B":null,"C":true,"D":1.5}, 7, {"A":null,"B":"b","C":false,"D":[]}])",
         {"A", "B", "C", "D"},
         {{R"({"x":[1,2]})", "", "True", "1.5"}, {"", "", "", ""}, {"", "b", "False", "[]"}}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.answer);
        AnswerModel model;
        model.SetAnswer(Json::parse(c.answer));
        std::vector<std::string> headers;
        for (int column = 0; column < model.columnCount(); ++column) {
            headers.push_back(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
        }
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(Cells(model), c.cells);
    }
}

TEST(AnswerModel, ClearingRowsKeepsTheColumnsAndClearingDropsBoth) {
    AnswerModel model;
    model.SetAnswer(Json::parse(R"([{"FID":1,"FName":"a"}])"));
    model.ClearRows();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 2);
    model.Clear();
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(AutoSizeColumns, FitsContentsAndHeadersAndCutsAt5000Twips) {
    QTableView list;
    AnswerModel model;
    list.setModel(&model);
    list.resize(600, 300);
    // Column 1 has one-character content but a long header, and column 2 holds 3000 characters,
    // far wider than the cap.
    model.SetAnswer(Json::parse(R"([{"N":"1","AVeryLongHeaderTextForAColumn":"x","Wide":")" + std::string(3000, 'W') +
                                R"("}])"));
    list.show();
    AutoSizeColumns(list);
    const QHeaderView* header = list.horizontalHeader();
    // A short value stays under the cap, while the overlong one is clipped to exactly Twips(5000).
    EXPECT_LT(list.columnWidth(0), Twips(5000));
    EXPECT_GE(list.columnWidth(1), header->sectionSizeHint(1));
    EXPECT_GT(list.columnWidth(1), list.columnWidth(0));
    EXPECT_EQ(list.columnWidth(2), Twips(5000));
}

}  // namespace
}  // namespace tallyprobe
