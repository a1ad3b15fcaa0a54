/*
 * A standalone window for editing custdata as JSON text and turning it into a query string for the
 * main window's editor. Picking a sample parses the sample file, stores it in the shared sync
 * object's custdata and shows it pretty-printed. 确定 parses the edited text, resets the sync
 * object's paras and has its URL paras build a query string around the custdata. It then writes
 * the query string into the target editor, records it in the tool's built list and closes the
 * window. Controls get fixed twip positions here, and Form_Resize lays them out again on every
 * resize.
 */
#include "frmParas.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Samples.h"
#include "ShowError.h"
#include "ToolContext.h"
#include "WebApi.h"
#include "WidgetHelpers.h"
#include "WindowHelpers.h"

namespace tallyprobe {

using tallygate::Json;
using tallygate::Named;
using tallygate::Twips;

namespace {

// Gap in twips kept below the 确定 button and between the text box and that button.
constexpr int kMargin = 100;

}  // namespace

frmParas::frmParas(std::shared_ptr<ToolContext> tools, QPlainTextEdit* txtParas)
    : tools_(std::move(tools)), target_(txtParas) {
    setObjectName(QStringLiteral("frmParas"));
    setWindowTitle(QStringLiteral("编辑业务数据"));
    setWindowFlag(Qt::Window);
    // close() at the end of cmdOK_Click therefore destroys the window, and any QPointer to it
    // becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ToolFont());
    resize(Twips(7545), Twips(8850));

    auto* label2 = Named(new QLabel(QStringLiteral("custdata:"), this), QStringLiteral("Label2"));
    PlaceTwips(label2, 90, 90, 810, 180);
    // Sizes the label to its text, replacing the width and height placed just above.
    label2->adjustSize();
    cmdeg_ = Named(new QPushButton(QStringLiteral("其它示例..."), this), QStringLiteral("cmdeg"));
    PlaceTwips(cmdeg_, 5985, 0, 1455, 375);
    txtCustData_ = Named(new QPlainTextEdit(this), QStringLiteral("txtCustData"));
    txtCustData_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PlaceTwips(txtCustData_, 90, 405, 7350, 7305);
    cmdOK_ = Named(new QPushButton(QStringLiteral("确定"), this), QStringLiteral("cmdOK"));
    PlaceTwips(cmdOK_, 2880, 8100, 1275, 510);

    mnuCustDataEg_ = new QMenu(this);
    // The menu holds the samples found in the program folder, and a chosen entry goes to
    // mnuEg_Click by name.
    BuildSampleMenu(*mnuCustDataEg_, tools_->ProgramFolder(), [this](const QString& name) { mnuEg_Click(name); });
    connect(cmdeg_, &QPushButton::clicked, this, [this] { PopUpSamples(*mnuCustDataEg_); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] {
        RunShowingErrors("Tallyprobe.frmParas.cmdOK_Click", [this] { cmdOK_Click(); });
    });
    CenterOnScreen(this);
}

void frmParas::SetCustData(const QString& text) { txtCustData_->setPlainText(text); }

void frmParas::resizeEvent(QResizeEvent* event) {
    // The base handler runs first so that width() and height() already hold the new size when
    // Form_Resize reads them.
    QWidget::resizeEvent(event);
    Form_Resize();
}

// Five steps, each on its own: a size that would come out negative is
// skipped and the next step still runs.
void frmParas::Form_Resize() {
    // Gives equal margins on both sides. For example, a window 500 wide with the text at x 6 gives
    // 500 - 12 = 488.
    const int textWidth = width() - 2 * txtCustData_->x();
    if (textWidth >= 0) txtCustData_->resize(textWidth, txtCustData_->height());
    // Aligns the button's right edge with the text's right edge, so this must follow the width
    // change above.
    cmdeg_->move(txtCustData_->x() + txtCustData_->width() - cmdeg_->width(), cmdeg_->y());
    cmdOK_->move((width() - cmdOK_->width()) / 2, cmdOK_->y());
    // Must come before the height step, which measures from the button's new y.
    cmdOK_->move(cmdOK_->x(), height() - Twips(kMargin) - cmdOK_->height());
    // For example, with the button at y 540, a margin of 7 and the text at y 27, the height is 540
    // - 7 - 27 = 506.
    const int textHeight = cmdOK_->y() - Twips(kMargin) - txtCustData_->y();
    if (textHeight >= 0) txtCustData_->resize(txtCustData_->width(), textHeight);
}

void frmParas::mnuEg_Click(const QString& name) {
    RunShowingErrors("Tallyprobe.frmParas.mnuEg_Click", [this, name] {
        Json document = tallygate::ParseJson(ReadSample(tools_->ProgramFolder(), name));
        // The parsed sample goes into the sync object straight away, before 确定 is pressed.
        tools_->gSync().ReplaceCustData(document);
        txtCustData_->setPlainText(Shown(tallygate::JsonToText(document, true, 0)));
    });
}

void frmParas::cmdOK_Click() {
    const QString text = txtCustData_->toPlainText();
    // Blank or whitespace-only text is let through even though it parses to null; only non-blank
    // text that fails to parse stops here.
    const Json parsed = tallygate::ParseJson(text.toStdString());
    // Text that is not JSON would otherwise be dropped for the default
    // custdata without a word; the user keeps it and is told instead.
    if (parsed.is_null() && !text.trimmed().isEmpty()) {
        tallygate::ShowError("custdata不是有效的JSON，未生成URL参数。");
        return;
    }
    const std::string custData = tallygate::JsonToText(parsed, true, 0);
    tallygate::CSync& sync = tools_->gSync();
    // The paras are reset first; GetParas then builds the query string around the custdata text.
    sync.ResetParas();
    const std::string query = sync.UrlParas()->GetParas(custData);
    // target_ is a QPointer, so it is null once the main window's editor is gone. The query string
    // is then dropped, but the window still closes.
    if (target_) {
        target_->setPlainText(Shown(query));
        // Reads the text back from the editor, so the record matches what the editor holds.
        tools_->Built().Put(target_->toPlainText().toStdString(), false);
    }
    close();
}

}  // namespace tallyprobe
