/*
 * Shows a modal dialog with one labelled text box per CardRow. The typed values live in
 * properties_ between showings and prefill the boxes each time. OK copies every box back and sets
 * submit_; Cancel or closing the window leaves the values as they were. The layout is fixed in
 * twips, and the height grows with the number of rows.
 */
#include "Card.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "WidgetHelpers.h"

namespace tallygate {

namespace {

// Layout in twips: the cards are 5865 wide inside, one row a property.
constexpr int kWidth = 5865;
constexpr int kFirstRowTop = 240;
constexpr int kRowStep = 480;
constexpr int kLabelLeft = 180;
constexpr int kLabelWidth = 1995;
constexpr int kBoxLeft = 2220;
constexpr int kBoxWidth = 3405;
constexpr int kBoxHeight = 330;
constexpr int kButtonWidth = 1200;
constexpr int kButtonHeight = 435;
constexpr int kButtonGap = 165;
constexpr int kBottomMargin = 300;

QPushButton* Button(QDialog* window, const char* name, const char* text, int left, int top) {
    QPushButton* button = Named(new QPushButton(QString::fromUtf8(text), window), name);
    PlaceTwips(button, left, top, kButtonWidth, kButtonHeight);
    return button;
}

}  // namespace

Card::Card(const char* name, const char* caption, std::vector<CardRow> rows)
    : name_(name), caption_(caption), rows_(std::move(rows)), properties_(rows_.size()) {}

void Card::Clear() {
    for (std::string& property : properties_) property.clear();
}

void Card::Show(QWidget* owner) {
    QDialog window(owner);
    window.setObjectName(name_);
    window.setWindowTitle(QString::fromUtf8(caption_));
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window.setFont(SongtiFont(9.75));

    std::vector<QLineEdit*> boxes;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Each row is 480 twips below the one before, so the third row (i = 2) starts at 240 + 960
        // = 1200.
        const int top = kFirstRowTop + kRowStep * static_cast<int>(i);
        QLabel* label = Named(new QLabel(QString::fromUtf8(rows_[i].label), &window), QStringLiteral("Label1_%1").arg(i));
        PlaceTwips(label, kLabelLeft, top, kLabelWidth, kBoxHeight);
        QLineEdit* box = Named(new QLineEdit(QString::fromStdString(properties_[i]), &window), rows_[i].box);
        if (rows_[i].secret) EchoStars(box);
        PlaceTwips(box, kBoxLeft, top, kBoxWidth, kBoxHeight);
        label->setBuddy(box);
        boxes.push_back(box);
    }
    // The buttons sit 120 twips below the last row's slot. With three rows that is 240 + 1440 +
    // 120 = 1800, and the window is 1800 + 435 + 300 = 2535 twips high.
    const int buttonTop = kFirstRowTop + kRowStep * static_cast<int>(rows_.size()) + 120;
    // Cancel ends flush with the right edge of the boxes at 4425, and OK sits to its left at 3060.
    const int cancelLeft = kBoxLeft + kBoxWidth - kButtonWidth;
    QPushButton* cmdCancel = Button(&window, "cmdCancel", "取消", cancelLeft, buttonTop);
    QPushButton* cmdOK = Button(&window, "cmdOK", "确定", cancelLeft - kButtonGap - kButtonWidth, buttonTop);
    // Enter presses OK; Cancel gives up auto-default so it never takes that role while focused.
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);
    window.setFixedSize(Twips(kWidth), Twips(buttonTop + kButtonHeight + kBottomMargin));

    // submit_ is reset on every showing, so it reports only this showing.
    submit_ = false;
    // The lambda refers to locals of Show by reference; they live until exec returns.
    QObject::connect(cmdOK, &QPushButton::clicked, &window, [&] {
        for (std::size_t i = 0; i < boxes.size(); ++i) properties_[i] = boxes[i]->text().toStdString();
        submit_ = true;
        window.accept();
    });
    QObject::connect(cmdCancel, &QPushButton::clicked, &window, &QDialog::reject);
    window.exec();
}

}  // namespace tallygate
