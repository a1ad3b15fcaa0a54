#pragma once
// The rows of an array answer as the result list shows them. The answer is
// kept as it came; cells are turned into text only when the view asks for
// them, so a large answer costs one move, not one item per cell.
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include <tallygate/Json.h>

class QTableView;

namespace tallyprobe {

class AnswerModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // No rows and no columns.
    void Clear();
    // No rows; the columns stay.
    void ClearRows();
    // An array: one column per member of its first element (when that is an
    // object), one row per element. Anything else: no rows, no columns.
    void SetAnswer(tallygate::Json answer);

    QString Header(int column) const;
    // The element's value for the column's member as the answer has it; null
    // when the member is absent or the element is no object.
    const tallygate::Json& Value(int row, int column) const;
    // The value as text: absent or null gives the empty text, nested values
    // their compact JSON.
    QString Cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<std::string> keys_;
    tallygate::Json rows_ = tallygate::Json::array();
};

// Fits every column to its contents and its header, then cuts it to 5000 twips.
void AutoSizeColumns(QTableView& list);

}  // namespace tallyprobe
