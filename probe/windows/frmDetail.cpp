/*
 * Builds a scrolling detail card. A hidden template label and value box at the top of a panel give
 * the position, size and alignment that each row made by Add copies. The panel grows downwards
 * with each row. The scroll bar appears once the panel is taller than the card, and scrolling
 * slides the panel up by moving it. Measures are kept in twips and turned into pixels only when
 * widgets are placed.
 */
#include "frmDetail.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "WidgetHelpers.h"
#include "WindowHelpers.h"

namespace tallyprobe {

using tallygate::Named;
using tallygate::Twips;

namespace {

// The card's measures in twips. The scroll bar works in twips as well, so its
// steps and maximum are those of the layout, whatever the screen's dpi.
constexpr int kInnerWidth = 8235;
constexpr int kInnerHeight = 7770;
constexpr int kPictureLeft = 180;
constexpr int kTextHeight = 285;
constexpr int kGap = 100;
// Each row takes 385 twips: a 285-twip box plus a 100-twip gap.
constexpr int kPitch = kTextHeight + kGap;
constexpr int kPagesPerStep = 10;

}  // namespace

frmDetail::frmDetail(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmDetail"));
    setWindowTitle(QStringLiteral("详情卡片"));
    FixDialogWindow(this, kInnerWidth, kInnerHeight);

    Picture1_ = Named(new QWidget(this), QStringLiteral("Picture1"));
    PlaceTwips(Picture1_, kPictureLeft, 0, 7710, 5775);
    Label1_0_ = Named(new QLabel(QStringLiteral("Label1"), Picture1_), QStringLiteral("Label1_0"));
    Label1_0_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceTwips(Label1_0_, 0, 52, 3015, 180);
    Label1_0_->hide();
    Text1_0_ = Named(new QLineEdit(QStringLiteral("Text1"), Picture1_), QStringLiteral("Text1_0"));
    PlaceTwips(Text1_0_, 3060, 0, 4290, kTextHeight);
    Text1_0_->hide();

    VScroll1_ = Named(new QScrollBar(Qt::Vertical, this), QStringLiteral("VScroll1"));
    PlaceTwips(VScroll1_, 7965, 0, 240, 7755);
    VScroll1_->hide();
    // valueChanged follows the thumb while it is dragged too.
    connect(VScroll1_, &QScrollBar::valueChanged, this, &frmDetail::VScroll1_Change);

    CenterOnScreen(this);
}

void frmDetail::Add(const QString& sCaption, const QString& sValue) {
    const int n = ++rows_;
    // Row n starts n pitches down, because row 0 is the hidden template: row 1 is at 385 twips and
    // row 20 at 7700.
    const int textTop = kPitch * n;

    auto* text = Named(new QLineEdit(sValue, Picture1_), QStringLiteral("Text1_%1").arg(n));
    text->setGeometry(Text1_0_->x(), Twips(textTop), Text1_0_->width(), Text1_0_->height());
    text->setAlignment(Text1_0_->alignment());
    text->setCursorPosition(0);
    text->show();

    // The caption sits centred on its value box.
    auto* label = Named(new QLabel(sCaption + QStringLiteral("："), Picture1_), QStringLiteral("Label1_%1").arg(n));
    label->setGeometry(Label1_0_->x(), text->y() + (Text1_0_->height() - Label1_0_->height()) / 2,
                       Label1_0_->width(), Label1_0_->height());
    label->setAlignment(Label1_0_->alignment());
    label->show();

    const int pictureHeight = textTop + kTextHeight + kGap;
    Picture1_->setGeometry(Picture1_->x(), 0, Picture1_->width(), Twips(pictureHeight));
    // With 19 rows the panel is 7700 twips and fits in 7770. With 20 rows it is 8085, so the bar
    // shows with a range of 0 to 315, a step of one row and a page of ten rows.
    if (pictureHeight > kInnerHeight) {
        VScroll1_->setSingleStep(kPitch);
        VScroll1_->setPageStep(kPitch * kPagesPerStep);
        VScroll1_->setRange(0, pictureHeight - kInnerHeight);
        // Each added row sends the card back to its top.
        VScroll1_->setValue(0);
        VScroll1_->show();
    } else {
        VScroll1_->hide();
    }
}

void frmDetail::VScroll1_Change(int value) { Picture1_->move(Picture1_->x(), -Twips(value)); }

}  // namespace tallyprobe
