/*
 * Turns a JSON answer into a flat Qt table. SetAnswer takes the column names from the first
 * element's members and keeps the array itself; data and headerData read cells from it when asked,
 * through Value and Cell. Every change runs between beginResetModel and endResetModel, so attached
 * views drop their indexes and ask for the counts again. AutoSizeColumns then fits a view's
 * columns and caps their width.
 */
#include "AnswerModel.h"

#include <algorithm>

#include <QHeaderView>
#include <QTableView>

#include "WebApi.h"
#include "WidgetHelpers.h"

namespace tallyprobe {

using tallygate::Json;

namespace {

// The width limit AutoSizeColumns puts on a column, in twips; Twips turns it into pixels for the
// screen.
constexpr int kWidestColumnTwips = 5000;

}  // namespace

void AnswerModel::Clear() {
    beginResetModel();
    keys_.clear();
    rows_ = Json::array();
    endResetModel();
}

void AnswerModel::ClearRows() {
    beginResetModel();
    rows_ = Json::array();
    endResetModel();
}

void AnswerModel::SetAnswer(Json answer) {
    beginResetModel();
    keys_.clear();
    rows_ = Json::array();
    if (answer.is_array()) {
        // Only the first element decides the columns. For [{"a":1,"b":2},{"a":3}] the columns are
        // a and b, and row 1's b is null. For [5,{"a":1}] there are no columns, so there are no
        // rows either.
        if (!answer.empty() && answer.front().is_object()) {
            for (const auto& member : answer.front().items()) keys_.push_back(member.key());
        }
        // Without columns there is nothing to show in a row.
        if (!keys_.empty()) rows_ = std::move(answer);
    }
    endResetModel();
}

QString AnswerModel::Header(int column) const {
    return QString::fromStdString(keys_.at(static_cast<std::size_t>(column)));
}

const Json& AnswerModel::Value(int row, int column) const {
    // One shared null, so an absent cell can be returned by reference just like a present one.
    static const Json kNone;
    const Json& element = rows_.at(static_cast<std::size_t>(row));
    if (!element.is_object()) return kNone;
    const auto value = element.find(keys_.at(static_cast<std::size_t>(column)));
    return value == element.end() ? kNone : *value;
}

QString AnswerModel::Cell(int row, int column) const {
    return QString::fromStdString(tallygate::ValueText(Value(row, column)));
}

int AnswerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AnswerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(keys_.size());
}

QVariant AnswerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return Cell(index.row(), index.column());
}

QVariant AnswerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return Header(section);
}

void AutoSizeColumns(QTableView& list) {
    // The view measures at most resizeContentsPrecision rows (1000 by
    // default), so a large answer is sized as quickly as a small one.
    const int widest = tallygate::Twips(kWidestColumnTwips);
    const int columns = list.model() ? list.model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column) {
        list.resizeColumnToContents(column);
        if (list.columnWidth(column) > widest) list.setColumnWidth(column, widest);
    }
}

}  // namespace tallyprobe
