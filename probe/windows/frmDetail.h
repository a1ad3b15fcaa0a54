#pragma once
// The detail card of one row of the result list: a caption and a value box
// per column, stacked downwards, with a scroll bar when they do not fit.
#include <QDialog>

class QLabel;
class QLineEdit;
class QScrollBar;
class QWidget;

namespace tallyprobe {

class frmDetail : public QDialog {
public:
    explicit frmDetail(QWidget* owner);

    // Adds one row at the bottom: the caption followed by "：", and the value.
    void Add(const QString& sCaption, const QString& sValue);

private:
    void VScroll1_Change(int value);

    int rows_ = 0;
    QWidget* Picture1_ = nullptr;
    QLabel* Label1_0_ = nullptr;
    QLineEdit* Text1_0_ = nullptr;
    QScrollBar* VScroll1_ = nullptr;
};

}  // namespace tallyprobe
