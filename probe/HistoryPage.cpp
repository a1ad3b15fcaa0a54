/*
 * Lists the kept calls of a CallHistory, filtered by the search box, with the whole exchange of
 * the selected call below and a button that passes it to the load_ callback. Every call the
 * Workbench reports is added to the file by Keep, and the list is then rebuilt from the file. A
 * row holds only the list's columns plus the call's id, kept in the time cell; the full record is
 * read with Get only when the selection moves to another call, and shown_ remembers which id the
 * detail pane shows.
 */
#include "HistoryPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <tallygate/ChannelType.h>

#include "TextHelpers.h"
#include "WindowHelpers.h"
#include "Workbench.h"

namespace tallyprobe {

using tallygate::Named;

namespace {

// kColumns is the count of the others; it sizes both the table and the cells array in FillRow.
enum Column { kTime, kChannel, kAction, kOk, kMs, kError, kColumns };

// A channel that is neither of the two known ones shows as its number.
QString ChannelName(int channel) {
    if (channel == tallygate::eLAN) return QStringLiteral("局域网");
    if (channel == tallygate::eWAN) return QStringLiteral("广域网");
    return QString::number(channel);
}

// One line in the list, however many the text has.
QString OneLine(const std::string& text) {
    return Shown(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
}

// The error comes first, and only for a failed call. The text stops early when no request went
// out, or when the request went out but no answer came back. For example, a failed call with
// reachedWire false gives the error followed by the note that no request was sent.
QString DetailText(const CallRecord& call) {
    QString text;
    if (!call.ok && !call.error.empty()) text += QStringLiteral("错误：") + Shown(call.error) + QStringLiteral("\n\n");
    if (!call.reachedWire) return text + QStringLiteral("（这次调用没有发出请求）");
    text += QStringLiteral("请求（原样发送）：\n") + Shown(call.wire.url) + QLatin1Char('\n') +
            Shown(call.wire.requestHead + call.wire.requestBody) + QStringLiteral("\n\n答复：\n");
    if (!call.wire.failure.empty()) return text + QStringLiteral("（未收到答复：") + Shown(call.wire.failure) + "）";
    text += Shown(call.wire.responseHead + call.wire.responseBody);
    if (call.answerCut) text += QStringLiteral("\n（答复超过1 MB，已截断）");
    return text;
}

// The elapsed time gets a seconds suffix, and the error is flattened to one line, so every row
// keeps the height set in the constructor.
void FillRow(QTableWidget& list, int row, const CallRecord& call) {
    const QString cells[kColumns] = {
        QString::fromStdString(tallygate::FormatTimestamp(call.at)),
        ChannelName(call.channel),
        QString::fromStdString(call.action),
        call.ok ? QStringLiteral("是") : QStringLiteral("否"),
        QString::fromStdString(tallygate::ElapsedText(call.ms)) + QStringLiteral("秒"),
        OneLine(call.error),
    };
    for (int column = 0; column < kColumns; ++column) list.setItem(row, column, new QTableWidgetItem(cells[column]));
    // The id is stored only in the time column's cell; SelectedId reads it from there, so this
    // column is the row's link to the file.
    list.item(row, kTime)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(call.id));
}

}  // namespace

HistoryPage::HistoryPage(Workbench& workbench, LoadInput load, std::filesystem::path file)
    : history_(std::move(file)), load_(std::move(load)) {
    setObjectName(QStringLiteral("HistoryPage"));
    setFont(ToolFont());

    search_ = Named(new QLineEdit(this), QStringLiteral("txtHistorySearch"));
    search_->setPlaceholderText(QStringLiteral("在动作、错误、输入、请求和答复中查找"));
    search_->setClearButtonEnabled(true);
    loadButton_ = Named(new QPushButton(QStringLiteral("载入编辑器"), this), QStringLiteral("cmdHistoryLoad"));
    loadButton_->setEnabled(false);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("查找："), this));
    top->addWidget(search_, 1);
    top->addWidget(loadButton_);

    problem_ = Named(new QLabel(this), QStringLiteral("lblHistoryProblem"));
    problem_->setWordWrap(true);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    problem_->hide();

    list_ = Named(new QTableWidget(0, kColumns, this), QStringLiteral("lstHistory"));
    list_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("通道"), QStringLiteral("动作"),
                                      QStringLiteral("成功"), QStringLiteral("耗时"), QStringLiteral("错误")});
    list_->verticalHeader()->hide();
    // One line of text a row, as in a list of many.
    list_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    detail_ = Named(new QPlainTextEdit(this), QStringLiteral("txtHistoryDetail"));
    detail_->setReadOnly(true);
    detail_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(list_);
    split->addWidget(detail_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(problem_);
    layout->addWidget(split, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
    connect(loadButton_, &QPushButton::clicked, this, [this] { LoadSelected(); });
    // Each finished call is written to the file first and then the list is rebuilt, so a filtered
    // list shows the new call only if it matches the search.
    workbench.OnCall([this](const CallRecord& call) { Keep(call); });
    // Fills the list once at start, and shows the file's problem if there is one.
    Refresh();
}

void HistoryPage::Keep(const CallRecord& call) {
    history_.Add(call);
    Refresh();
}

// Rebuilt from the file, so calls of another run of the tool show too; the
// selected call stays selected while it is still listed.
void HistoryPage::Refresh() {
    // Read before the rows are replaced, since setRowCount and setItem discard the old selection.
    const std::int64_t selected = SelectedId();
    const std::vector<CallRecord> calls = history_.Find(search_->text().toStdString());
    // With signals blocked, clearing and reselecting rows does not call ShowSelected for each row;
    // it is called once, at the end.
    const QSignalBlocker quiet(list_);
    list_->clearSelection();
    list_->setRowCount(static_cast<int>(calls.size()));
    for (int row = 0; row < list_->rowCount(); ++row) {
        FillRow(*list_, row, calls[static_cast<std::size_t>(row)]);
        // If the selected call no longer matches the search, no row is selected, and ShowSelected
        // then clears the detail pane.
        if (calls[static_cast<std::size_t>(row)].id == selected) list_->selectRow(row);
    }
    list_->resizeColumnsToContents();
    problem_->setText(QStringLiteral("历史记录无法保存：") + QString::fromStdString(history_.Problem()));
    // The label's text is always set, but it is shown only while the history reports a problem.
    problem_->setVisible(!history_.Problem().empty());
    ShowSelected();
}

// Returns 0 when no row is selected. With whole-row single selection, the time column's item
// identifies the row.
std::int64_t HistoryPage::SelectedId() const {
    const QList<QTableWidgetItem*> items = list_->selectedItems();
    for (const QTableWidgetItem* item : items) {
        if (item->column() == kTime) return item->data(Qt::UserRole).toLongLong();
    }
    return 0;
}

void HistoryPage::ShowSelected() {
    const std::int64_t id = SelectedId();
    // A kept answer may be a megabyte: read and laid out once per choice.
    if (id == shown_ && id != 0) return;
    shown_ = id;
    // Get gives nothing for a call dropped since it was listed; the button is then disabled and
    // the pane emptied.
    const std::optional<CallRecord> call = id ? history_.Get(id) : std::nullopt;
    loadButton_->setEnabled(call.has_value());
    detail_->setPlainText(call ? DetailText(*call) : QString());
}

void HistoryPage::LoadSelected() {
    const std::int64_t id = SelectedId();
    // The call is read again in full, because list rows hold no input and no exchange.
    if (const std::optional<CallRecord> call = id ? history_.Get(id) : std::nullopt) load_(*call);
}

}  // namespace tallyprobe
