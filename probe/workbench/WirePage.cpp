/*
 * Shows the last reported call as it went over the wire. On each call, Show writes a status
 * sentence from StateText and the URL once the call reached the wire. Only when a request head
 * exists does it also show the raw request text and the formatted custdata, and enable the curl
 * button. The form-field table is refilled from the request body in every case. Long bodies are
 * cut at kShownBody in the text boxes and at kShownCell in each cell, always where a UTF-8
 * character starts. CopyCurl ignores what is on screen: it rereads LastCall and builds the command
 * from the full wire exchange.
 */
#include "WirePage.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>

#include "CurlCommand.h"
#include "HttpHead.h"
#include "TextHelpers.h"
#include "VisibleText.h"
#include "WebApi.h"
#include "WindowHelpers.h"
#include "WireForm.h"
#include "Workbench.h"

namespace tallyprobe {

using tallygate::Named;

namespace {

// A large push would hold the window up while megabytes are laid out:
// the boxes show the first MiB of a body, a cell the first few KiB.
constexpr std::size_t kShownBody = 1 << 20;
// 4 << 10 is 4096 bytes per cell; 1 << 20 is 1048576 bytes per box.
constexpr std::size_t kShownCell = 4 << 10;

QString Visible(std::string_view bytes) { return QString::fromStdString(VisibleText(bytes)); }

// The bytes up to most, cut where a character starts.
std::string_view Start(std::string_view bytes, std::size_t most) {
    // bytes[most] is in range here because size > most. The loop steps back over continuation
    // bytes (top bits 10). For example, if a three-byte character starts at 4095, bytes[4096] is a
    // continuation byte, so the cut is at 4095 and the whole character is left out.
    if (bytes.size() <= most) return bytes;
    while (most > 0 && (static_cast<unsigned char>(bytes[most]) & 0xC0) == 0x80) --most;
    return bytes.substr(0, most);
}

std::string CutNote(std::size_t shown, std::size_t size) {
    // The note gives both the total size and the shown size in bytes.
    return "……（共" + std::to_string(size) + "字节，这里只显示前" + std::to_string(shown) + "字节）";
}

// A cell shows one line: its line breaks as "↵" and tabs as "⇥"; the tip
// shows the value as the boxes do.
QTableWidgetItem* Cell(std::string_view bytes) {
    const std::string_view start = Start(bytes, kShownCell);
    QString shown = Visible(start);
    // The note is added only when the value was actually cut.
    if (start.size() < bytes.size()) shown += QString::fromStdString(CutNote(start.size(), bytes.size()));
    // The symbols replace characters in a copy, so the tooltip keeps the real line breaks and
    // tabs.
    auto* item = new QTableWidgetItem(QString(shown).replace(u'\n', u'\u21B5').replace(u'\t', u'\u21E5'));
    item->setToolTip(shown);
    return item;
}

// The head's lines end in CR LF, as the protocol has them; each shows as a
// line of its own, and the body follows the empty line that ends the head.
QString RequestText(const tallygate::WireExchange& wire) {
    std::string text;
    for (const std::string_view line : HeadLines(wire.requestHead)) text += VisibleText(line) + "\n";
    // Only the body is cut. The note says the curl copy carries the whole body.
    const std::string_view body = Start(wire.requestBody, kShownBody);
    text += VisibleText(body);
    if (body.size() < wire.requestBody.size()) {
        text += "\n" + CutNote(body.size(), wire.requestBody.size()) + "复制为curl命令时带上全部。";
    }
    return QString::fromStdString(text);
}

QString CustDataText(const std::vector<FormField>& fields) {
    const std::string custData = CustDataOf(fields);
    if (custData.empty()) return QStringLiteral("（请求中没有custdata）");
    // Oversized custdata is not parsed at all; only its size is reported.
    if (custData.size() > kShownBody) {
        return QString::fromStdString("（custdata共" + std::to_string(custData.size()) + "字节，太大，不排版）");
    }
    const tallygate::Json document = tallygate::ParseJson(custData);
    // A null result is taken as a failed parse, and the raw text is shown instead.
    if (document.is_null()) return QStringLiteral("（custdata不是JSON，原样如下）\n") + Visible(custData);
    return Shown(VisibleText(tallygate::JsonToText(document, true, 0)));
}

std::string StateText(const CallRecord& record) {
    // The cases are checked in order: the call never reached the wire; it reached it but no head
    // went out (wire.failure); the head went out but no answer came; an answer came, reported with
    // its HTTP status and then success or record.error.
    const std::string when = tallygate::FormatTimestamp(record.at) + "，耗时" + std::to_string(record.ms) + "毫秒：";
    if (!record.reachedWire) return when + "这次调用没有发出请求。" + record.error;
    const tallygate::WireExchange& wire = record.wire;
    if (wire.requestHead.empty()) return when + "请求没能发出：" + wire.failure;
    const std::string sent = "请求已发出（请求体" + std::to_string(wire.requestBody.size()) + "字节），";
    if (!wire.failure.empty()) return when + sent + "但没有收到回答：" + wire.failure;
    const std::string answered = sent + "服务器回答HTTP " + std::to_string(wire.status) + "，";
    if (record.ok) return when + answered + "调用成功。";
    return when + answered + "调用失败：" + record.error;
}

// The caption sits above the content, and the content takes all the spare height of the section.
QWidget* Section(const QString& caption, QWidget* content) {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption, section));
    layout->addWidget(content, 1);
    return section;
}

QPlainTextEdit* RawBox(const QString& name) {
    auto* box = Named(new QPlainTextEdit, name);
    box->setReadOnly(true);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A form body is one long line: it wraps anywhere, not only at blanks.
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return box;
}

// The row count is set first. Each row gets the name, the sent value and the decoded value, each
// cut and flattened by Cell.
void Fill(QTableWidget& table, const std::vector<FormField>& fields) {
    table.setRowCount(static_cast<int>(fields.size()));
    for (int row = 0; row < table.rowCount(); ++row) {
        const FormField& field = fields[static_cast<std::size_t>(row)];
        table.setItem(row, 0, Cell(field.name));
        table.setItem(row, 1, Cell(field.sent));
        table.setItem(row, 2, Cell(field.decoded));
    }
}

// A request that went out has a head; a call that ended before, or whose
// connection failed, has none.
bool WentOut(const CallRecord& record) { return record.reachedWire && !record.wire.requestHead.empty(); }

}  // namespace

WirePage::WirePage(Workbench& workbench) : workbench_(workbench) {
    setObjectName(QStringLiteral("WirePage"));
    setFont(ToolFont());
    auto* layout = new QVBoxLayout(this);

    state_ = Named(new QLabel(QStringLiteral("还没有调用。发送一次后，这里显示请求在网络上的原样。"), this),
                   QStringLiteral("lblWireState"));
    state_->setWordWrap(true);
    state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(state_);

    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(new QLabel(QStringLiteral("URL："), this));
    url_ = Named(new QLineEdit(this), QStringLiteral("txtWireUrl"));
    url_->setReadOnly(true);
    urlRow->addWidget(url_, 1);
    layout->addLayout(urlRow);

    auto* split = new QSplitter(Qt::Vertical, this);
    request_ = RawBox(QStringLiteral("txtWireRequest"));
    split->addWidget(Section(QStringLiteral("请求行、请求头和请求体（原样，不可见字符以符号表示）："), request_));
    fields_ = Named(new QTableWidget(0, 3), QStringLiteral("tblWireFields"));
    fields_->setHorizontalHeaderLabels(
        {QStringLiteral("名称"), QStringLiteral("发送值"), QStringLiteral("解码值")});
    fields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fields_->verticalHeader()->hide();
    fields_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The name column fits its contents; the sent and decoded columns share the rest.
    fields_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    fields_->setWordWrap(false);
    split->addWidget(Section(QStringLiteral("表单字段："), fields_));
    custData_ = RawBox(QStringLiteral("txtWireCustData"));
    split->addWidget(Section(QStringLiteral("custdata（排版后）："), custData_));
    // The request first; the table holds a few rows.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 2);
    layout->addWidget(split, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    curl_ = Named(new QPushButton(QStringLiteral("复制为curl命令"), this), QStringLiteral("cmdCopyCurl"));
    // The button stays disabled until a call whose request went out has been shown.
    curl_->setEnabled(false);
    connect(curl_, &QPushButton::clicked, this, [this] { CopyCurl(); });
    buttons->addWidget(curl_);
    layout->addLayout(buttons);

    workbench.OnCall([this](const CallRecord& record) { Show(record); });
}

void WirePage::Show(const CallRecord& record) {
    state_->setText(Shown(StateText(record)));
    const bool wentOut = WentOut(record);
    const tallygate::WireExchange& wire = record.wire;
    url_->setText(record.reachedWire ? Visible(wire.url) : QString());
    request_->setPlainText(wentOut ? RequestText(wire) : QString());
    // The table is refilled on every call, from whatever requestBody the record holds.
    const std::vector<FormField> fields = SplitForm(wire.requestBody);
    Fill(*fields_, fields);
    custData_->setPlainText(wentOut ? CustDataText(fields) : QString());
    curl_->setEnabled(wentOut);
}

void WirePage::CopyCurl() const {
    const std::optional<CallRecord>& last = workbench_.LastCall();
    // This is the same test that enables the button. With no call, or nothing sent, the clipboard
    // is left as it was.
    if (!last || !WentOut(*last)) return;
    // The command is built from the full exchange, not from the cut text shown in the boxes.
    QGuiApplication::clipboard()->setText(QString::fromStdString(CurlCommand(last->wire)));
}

}  // namespace tallyprobe
