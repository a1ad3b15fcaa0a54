/*
 * Sends one get_server_url request to the routing service by hand and shows what went out and what
 * came back. The constructor lays out a parameter frame and a grey read-only transcript. Form_Load
 * then fills eid, auth_token, client_id and client_secret from the URL parameters of the CSync in
 * the shared ToolContext, and makes a fresh timestamp and state. Send signs the typed values,
 * posts a form body through the CComm inside the workbench's Record, and appends the reply.
 * LoadSent puts a recorded body's values back into the fields. The window deletes itself when
 * closed.
 */
#include "frmGetServerUrl.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "RoutingService.h"
#include "TextHelpers.h"
#include "ToolContext.h"
#include "WebApi.h"
#include "WidgetHelpers.h"
#include "WindowHelpers.h"
#include "WireForm.h"
#include "Workbench.h"

namespace tallyprobe {

using tallygate::Named;

namespace {


// Upper-case hexadecimal, as the routing service compares it.
std::string Upper(std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

QLabel* MaskLabel(QWidget* frame, const QString& name, int top, int width) {
    auto* label = Named(new QLabel(frame), name);
    PlaceTwips(label, 1425, top, width, 180);
    return label;
}

// The label under a hidden field: the value partly masked, so the user can
// check it. MaskText leaves short values whole; those become all stars.
void ShowMasked(QLabel* label, const QString& value) {
    label->setText(QString::fromStdString(tallygate::MaskSecret(value.toStdString())));
    label->adjustSize();
}

}  // namespace

frmGetServerUrl::frmGetServerUrl(std::shared_ptr<ToolContext> tools, Workbench& workbench, QWidget* owner)
    : QWidget(owner), tools_(std::move(tools)), workbench_(workbench) {
    setObjectName(QStringLiteral("frmGetServerUrl"));
    setWindowTitle(QStringLiteral("get_server_url测试"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ToolFont());
    setFixedSize(tallygate::Twips(12000), tallygate::Twips(7230));

    auto* frame = Named(new QGroupBox(QStringLiteral("参数"), this), QStringLiteral("Frame1"));
    PlaceTwips(frame, 45, 135, 5415, 6990);
    txteid_ = AddField(frame, QStringLiteral("txteid"), QStringLiteral("eid:"), 990, 360, 495, 3795);
    txtauth_token_ = AddField(frame, QStringLiteral("txtauth_token"), QStringLiteral("auth_token:"), 360, 990, 900, 3795);
    tallygate::EchoStars(txtauth_token_);
    txtauth_token_->setReadOnly(true);
    lbauth_token_ = MaskLabel(frame, QStringLiteral("lbauth_token"), 1260, 360);
    txtclient_id_ = AddField(frame, QStringLiteral("txtclient_id"), QStringLiteral("client_id:"), 450, 900, 1800, 3795);
    txtclient_secret_ =
        AddField(frame, QStringLiteral("txtclient_secret"), QStringLiteral("client_secret:"), 90, 1260, 2205, 3795);
    tallygate::EchoStars(txtclient_secret_);
    lbclient_secret_ = MaskLabel(frame, QStringLiteral("lbclient_secret"), 2565, 720);
    txtTimestamp_ = AddField(frame, QStringLiteral("txtTimestamp"), QStringLiteral("timestamp:"), 450, 900, 3105, 3075);
    auto* refreshTimestamp = Named(new QPushButton(QStringLiteral("刷新"), frame), QStringLiteral("cmdRefreshTimestamp"));
    PlaceTwips(refreshTimestamp, 4530, 3105, 690, 330);
    txtState_ = AddField(frame, QStringLiteral("txtState"), QStringLiteral("state:"), 810, 540, 3555, 3075);
    auto* refreshState = Named(new QPushButton(QStringLiteral("刷新"), frame), QStringLiteral("cmdRefreshState"));
    PlaceTwips(refreshState, 4530, 3555, 690, 330);
    auto* cmdSend = Named(new QPushButton(QStringLiteral("发送"), frame), QStringLiteral("cmdSend"));
    PlaceTwips(cmdSend, 2250, 6210, 1410, 510);

    auto* label5 = Named(new QLabel(QStringLiteral("发送与返回:"), this), QStringLiteral("Label1_5"));
    PlaceTwips(label5, 5625, 135, 990, 180);
    label5->adjustSize();
    txtProc_ = Named(new QPlainTextEdit(this), QStringLiteral("txtProc"));
    txtProc_->setReadOnly(true);
    txtProc_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette grey = txtProc_->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Button));
    txtProc_->setPalette(grey);
    PlaceTwips(txtProc_, 5625, 405, 6225, 6675);

    connect(txtauth_token_, &QLineEdit::textChanged, this, [this](const QString& text) { ShowMasked(lbauth_token_, text); });
    connect(txtclient_secret_, &QLineEdit::textChanged, this,
            [this](const QString& text) { ShowMasked(lbclient_secret_, text); });
    connect(refreshTimestamp, &QPushButton::clicked, this, [this] { cmdRefreshTimestamp_Click(); });
    connect(refreshState, &QPushButton::clicked, this, [this] { cmdRefreshState_Click(); });
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });

    Form_Load();
    CenterOnScreen(this);
}

QLineEdit* frmGetServerUrl::AddField(QWidget* frame, const QString& name, const QString& label, int labelLeft,
                                     int labelWidth, int top, int width) {
    // The labels are numbered in the order the fields appear, except that
    // the window's own numbering is kept for their names.
    static constexpr int kLabelIndex[] = {0, 4, 6, 1, 2, 3};
    // The six fields use up the six entries. In the order eid, auth_token, client_id,
    // client_secret, timestamp and state, the captions are named Label1_0, 4, 6, 1, 2 and 3;
    // Label1_5 names the transcript's caption.
    auto* caption = Named(new QLabel(label, frame), QStringLiteral("Label1_%1").arg(kLabelIndex[labelCount_++]));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceTwips(caption, labelLeft, top + 45, labelWidth, 180);
    // The design sizes are for a smaller font: grow to the text, keeping the
    // right edge and the middle, so no letter or underscore is cut off.
    QRect place = caption->geometry();
    const QSize text = caption->sizeHint();
    // A caption wider than its slot grows to the left only. A taller one grows and is then
    // re-centred on the slot's original middle.
    place.setLeft(std::min(place.left(), place.right() - text.width()));
    place.setHeight(std::max(place.height(), text.height()));
    place.moveCenter(QPoint(place.center().x(), caption->geometry().center().y()));
    caption->setGeometry(place);
    auto* field = Named(new QLineEdit(frame), name);
    PlaceTwips(field, 1425, top, width, 330);
    return field;
}

void frmGetServerUrl::Form_Load() {
    // Outside the wide-area channel the builder's account values are empty.
    const auto& paras = *tools_->gSync().UrlParas();
    txteid_->setText(QString::fromStdString(paras.eid()));
    txtauth_token_->setText(QString::fromStdString(paras.auth_token));
    txtclient_id_->setText(QString::fromStdString(paras.client_id));
    txtclient_secret_->setText(QString::fromStdString(paras.client_secret));
    // The masks are also set directly, so the labels match the boxes even when setText changes
    // nothing and may send no textChanged.
    ShowMasked(lbauth_token_, txtauth_token_->text());
    ShowMasked(lbclient_secret_, txtclient_secret_->text());
    // A fresh timestamp and state are made on opening, because the signature covers both.
    cmdRefreshTimestamp_Click();
    cmdRefreshState_Click();
}

// Only eid and client_id come back from a recorded body. Its access_token is a signature rather
// than the token or secret, and timestamp and state are made fresh instead.
void frmGetServerUrl::LoadSent(const std::string& body) {
    // The probe sends its values as typed, so the sent bytes are the fields.
    for (const FormField& field : SplitForm(body)) {
        if (field.name == "eid") txteid_->setText(QString::fromStdString(field.sent));
        if (field.name == "client_id") txtclient_id_->setText(QString::fromStdString(field.sent));
    }
    cmdRefreshTimestamp_Click();
    cmdRefreshState_Click();
}

void frmGetServerUrl::cmdRefreshTimestamp_Click() { txtTimestamp_->setText(QString::fromStdString(tallygate::NowTimestamp())); }

void frmGetServerUrl::cmdRefreshState_Click() { txtState_->setText(QString::fromStdString(tallygate::NewState())); }

// The signature is the MD5 hex digest, upper-cased, of timestamp, client_id, client_secret,
// auth_token and state joined with no separator. It is sent as the access_token field, so the
// secret and token themselves never enter the body.
void frmGetServerUrl::cmdSend_Click() {
    // Every value as typed: nothing is encoded or checked, that is the point
    // of the probe.
    const std::string signature = Upper(tallygate::Md5Hex(Text(txtTimestamp_) + Text(txtclient_id_) +
                                                          Text(txtclient_secret_) + Text(txtauth_token_) + Text(txtState_)));
    // Fields are joined in a fixed order without URL encoding, so a value holding & or = changes
    // the form the service sees.
    const std::string body = "eid=" + Text(txteid_) + "&timestamp=" + Text(txtTimestamp_) + "&state=" +
                             Text(txtState_) + "&client_id=" + Text(txtclient_id_) + "&access_token=" + signature;
    std::string reply;
    try {
        // If getting the URL, or making the CComm, raises, the transcript is not replaced; the
        // message is appended to what it already held.
        const std::string url = tallygate::RoutingServiceUrl();
        // Shown turns the CR LF breaks into the single breaks the box uses.
        txtProc_->setPlainText(Shown("发送到：\r\n" + url + "\r\n\r\nPost数据：\r\n" + body + "\r\n\r\n"));
        std::string answer;
        std::string error;
        // The post runs inside a lambda handed to the workbench's Record, together with the call
        // kind, the body and the error string; ok is whatever Record returns.
        const bool ok = workbench_.Record(CallKind::kServerUrl, body, error, [&] {
            return tools_->gComm().PostData(url, body, false, nullptr, &answer, &error);
        });
        // On failure the transcript shows error, the text PostData left there, instead of the
        // answer.
        reply = ok ? answer : error;
    } catch (const std::exception& e) {
        // The probe shows no boxes: what the transport raised goes where an
        // answer would.
        reply = e.what();
    }
    // Moves to the end first, so the reply lands after the sent text even if the user clicked
    // inside the box.
    txtProc_->moveCursor(QTextCursor::End);
    txtProc_->insertPlainText(Shown("\r\n返回：" + reply));
}

}  // namespace tallyprobe
