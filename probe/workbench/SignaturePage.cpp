/*
 * Shows the signature check for the workbench's last call. For a wide-area call that reached the
 * wire, it shows the server's verdict, the five signature parts, the recomputed signature beside
 * the sent access_token, and the clock gap. Each reported call goes through TakeCall, which
 * snapshots the working settings' client_secret and auth_token, clears the two check boxes without
 * firing their textChanged, and calls Refresh. Refresh also runs on every edit in a check box: it
 * reads LastCall from the workbench and either shows a no-signature message or calls
 * ShowWideAreaCall. That call recomputes the signature, using any non-empty typed value in place
 * of the snapshot.
 */
#include "SignaturePage.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>

#include <tallygate/ChannelType.h>

#include "SignatureCheck.h"
#include "TextHelpers.h"
#include "ThreadContext.h"
#include "VisibleText.h"
#include "WindowHelpers.h"
#include "WireForm.h"
#include "Workbench.h"

namespace tallyprobe {

using tallygate::Named;

namespace {

// ShowWideAreaCall reads rows 0 to 4 of check.parts by this count, and the parts table is created
// with this many rows.
constexpr int kPartCount = 5;

QString Visible(std::string_view bytes) { return QString::fromStdString(VisibleText(bytes)); }

QLabel* WrappedLabel(QWidget* parent, const QString& name) {
    auto* label = Named(new QLabel(parent), name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLineEdit* ValueBox(QWidget* parent, const QString& name) {
    auto* box = Named(new QLineEdit(parent), name);
    box->setReadOnly(true);
    return box;
}

// The box echoes as a password. Its placeholder names the setting that is used when the box is
// left empty.
QLineEdit* CheckEntry(QWidget* parent, const QString& name, const QString& setting) {
    auto* box = Named(new QLineEdit(parent), name);
    box->setEchoMode(QLineEdit::Password);
    box->setPlaceholderText(QStringLiteral("留空：用调用时设置中的") + setting);
    return box;
}

void Colour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Rows 2 and 3 are the secret and the token. They come from the check box when something is typed
// there, and from the snapshot of the settings otherwise; every other row comes from the sent
// form.
QString PartSource(int part, bool typedSecret, bool typedToken) {
    if (part == 2) return typedSecret ? QStringLiteral("核对框") : QStringLiteral("调用时的设置");
    if (part == 3) return typedToken ? QStringLiteral("核对框") : QStringLiteral("调用时的设置");
    return QStringLiteral("发送的表单");
}

// A part that was not given reads "empty" in rows 2 and 3, whose value comes from the settings or
// the box, and reads "not sent" in the form rows.
QString PartValue(const SignaturePart& part, int index) {
    if (part.given) return Visible(part.shown);
    return index == 2 || index == 3 ? QStringLiteral("（空）") : QStringLiteral("（没有发送）");
}

// Five cases, in order: no access_token was sent; it matches the typed values; it matches the
// settings only, which may still differ from what the platform registered; it does not match the
// typed values; it does not match the settings at call time.
QString MatchHint(const SignatureCheck& check, bool typed) {
    if (!check.sent) return QStringLiteral("请求中没有access_token。");
    if (check.Matches() && typed) return QStringLiteral("发送的access_token正是用核对的值算出的。");
    if (check.Matches()) {
        return QStringLiteral("与调用时设置中的值一致。设置中的值若与平台登记的不同，签名同样自洽："
                              "请在上面输入平台登记的值核对。");
    }
    if (typed) {
        return QStringLiteral("发送的access_token不是用核对的值算出的：设置中的client_secret或auth_token与核对的值不同。");
    }
    return QStringLiteral("发送的access_token不是用调用时的设置算出的（查询串可能是更改设置之前生成的，或被手工改过）。");
}

std::string VerdictText(const CallRecord& record) {
    if (record.ok) return "服务器接受了这次调用。";
    // A non-empty wire failure means no answer arrived. This sets it apart from a call the server
    // answered and rejected.
    if (!record.wire.failure.empty()) return "没有收到服务器的回答：" + record.wire.failure;
    return "调用失败：" + record.error;
}

std::string ClockText(const CallRecord& record) {
    // With no response head there is no Date header to read.
    if (record.wire.responseHead.empty()) return "没有收到回答，无法比较时钟。";
    const auto date = DateOfAnswer(record.wire.responseHead);
    if (!date) return "回答没有可读的Date头，无法比较时钟。";
    // The time taken counts whole milliseconds: the answer came up to one later.
    return ClockDifferenceText(record.at, record.at + std::chrono::milliseconds(record.ms + 1), *date);
}

}  // namespace

SignaturePage::SignaturePage(Workbench& workbench) : workbench_(workbench) {
    setObjectName(QStringLiteral("SignaturePage"));
    setFont(ToolFont());
    auto* form = new QFormLayout(this);

    state_ = WrappedLabel(this, QStringLiteral("lblSignState"));
    form->addRow(state_);
    // The server's word is what counts; the local recomputation below only
    // explains it, so only the verdict is the headline.
    verdict_ = WrappedLabel(this, QStringLiteral("lblSignVerdict"));
    // The verdict is set bold at one and a half times the form's font size.
    QFont headline = verdict_->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.5);
    verdict_->setFont(headline);
    form->addRow(QStringLiteral("服务器的结论"), verdict_);

    parts_ = Named(new QTableWidget(kPartCount, 3, this), QStringLiteral("tblSignParts"));
    parts_->setHorizontalHeaderLabels({QStringLiteral("签名的组成（按顺序）"), QStringLiteral("取值"),
                                       QStringLiteral("来源")});
    parts_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    parts_->verticalHeader()->hide();
    parts_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    parts_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    parts_->setWordWrap(false);
    // As tall as its five rows, no taller.
    parts_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    parts_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    form->addRow(parts_);

    checkSecret_ = CheckEntry(this, QStringLiteral("txtCheckSecret"), QStringLiteral("client_secret"));
    form->addRow(QStringLiteral("核对client_secret"), checkSecret_);
    checkToken_ = CheckEntry(this, QStringLiteral("txtCheckToken"), QStringLiteral("auth_token"));
    form->addRow(QStringLiteral("核对auth_token"), checkToken_);
    for (QLineEdit* box : {checkSecret_, checkToken_}) {
        // Each keystroke recomputes the signature at once, with no confirm step.
        connect(box, &QLineEdit::textChanged, this, [this] { Refresh(); });
    }

    recomputed_ = ValueBox(this, QStringLiteral("txtSignRecomputed"));
    form->addRow(QStringLiteral("重新计算的签名"), recomputed_);
    sent_ = ValueBox(this, QStringLiteral("txtSignSent"));
    form->addRow(QStringLiteral("发送的access_token"), sent_);
    match_ = Named(new QLabel(this), QStringLiteral("lblSignMatch"));
    form->addRow(QStringLiteral("比较结果"), match_);
    matchHint_ = WrappedLabel(this, QStringLiteral("lblSignHint"));
    form->addRow(matchHint_);
    clock_ = WrappedLabel(this, QStringLiteral("lblClock"));
    form->addRow(QStringLiteral("时钟"), clock_);
    form->addRow(new QLabel(QStringLiteral("平台拒绝与它的时钟相差超过 5 分钟的 timestamp。"), this));

    // The final Refresh shows the "no call yet" text, or the current LastCall if the workbench
    // already holds one.
    workbench.OnCall([this](const CallRecord& record) { TakeCall(record); });
    Refresh();
}

void SignaturePage::TakeCall(const CallRecord& record) {
    // A secret and token are kept only for eWAN calls; any other channel stores empty strings.
    const bool wide = record.channel == tallygate::eWAN;
    const tallygate::CData& working = tallygate::WorkingSettings();
    settingsSecret_ = wide ? working.client_secret : std::string();
    settingsToken_ = wide ? working.auth_token : std::string();
    // A typed secret belongs to the call it was checked against; it neither
    // lingers on screen nor silently judges the next call.
    for (QLineEdit* box : {checkSecret_, checkToken_}) {
        // The blocker stops each clear from firing textChanged and its own Refresh; a single
        // Refresh follows the loop.
        const QSignalBlocker quiet(box);
        box->clear();
    }
    Refresh();
}

// The checks run in order: no call yet, the LAN channel, a call that never reached the wire. Only
// a call that passes all three is shown as a wide-area call.
void SignaturePage::Refresh() {
    const std::optional<CallRecord>& last = workbench_.LastCall();
    if (!last) return ShowNoSignature(QStringLiteral("还没有调用。广域网调用之后，这里检查它的签名。"));
    if (last->channel == tallygate::eLAN) {
        return ShowNoSignature(QStringLiteral("这次调用走局域网通道：局域网通道不签名，没有可检查的签名。"));
    }
    if (!last->reachedWire) {
        return ShowNoSignature(Shown("这次调用没有发出请求，没有可检查的签名。" + last->error));
    }
    ShowWideAreaCall(*last);
}

void SignaturePage::ShowNoSignature(const QString& reason) {
    state_->setText(reason);
    // clearContents keeps the five rows but empties them. The check boxes are disabled because
    // there is nothing to check.
    parts_->clearContents();
    for (QLineEdit* box : {checkSecret_, checkToken_}) box->setEnabled(false);
    for (QLineEdit* box : {recomputed_, sent_}) box->clear();
    for (QLabel* label : {match_, matchHint_, verdict_, clock_}) label->clear();
}

void SignaturePage::ShowWideAreaCall(const CallRecord& record) {
    state_->setText(QString::fromStdString("广域网调用，" + tallygate::FormatTimestamp(record.at) + "发出。"));
    for (QLineEdit* box : {checkSecret_, checkToken_}) box->setEnabled(true);
    const std::string typedSecret = checkSecret_->text().toStdString();
    const std::string typedToken = checkToken_->text().toStdString();
    // An empty box falls back to the snapshot. For example, a typed secret with an empty token box
    // checks the typed secret together with the settings' token.
    const SignatureCheck check = CheckSignature(SplitForm(record.wire.requestBody),
                                                typedSecret.empty() ? settingsSecret_ : typedSecret,
                                                typedToken.empty() ? settingsToken_ : typedToken);
    for (int row = 0; row < kPartCount; ++row) {
        const SignaturePart& part = check.parts[static_cast<std::size_t>(row)];
        parts_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(part.name)));
        parts_->setItem(row, 1, new QTableWidgetItem(PartValue(part, row)));
        parts_->setItem(row, 2, new QTableWidgetItem(PartSource(row, !typedSecret.empty(), !typedToken.empty())));
    }
    recomputed_->setText(QString::fromStdString(check.recomputed));
    sent_->setText(check.sent ? Visible(*check.sent) : QStringLiteral("（没有发送）"));
    match_->setText(check.Matches() ? QStringLiteral("一致") : QStringLiteral("不一致"));
    // The hint counts the values as typed if either box has text.
    matchHint_->setText(MatchHint(check, !typedSecret.empty() || !typedToken.empty()));
    verdict_->setText(Shown(VerdictText(record)));
    // The verdict is green when record.ok is set and red otherwise.
    Colour(verdict_, record.ok ? QColor(0, 128, 0) : QColor(192, 0, 0));
    clock_->setText(QString::fromStdString(ClockText(record)));
}

}  // namespace tallyprobe
