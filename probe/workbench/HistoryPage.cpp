/*
 * Shows the call history as a search box, a list of matching calls, a detail pane and a load
 * button. Each call the workbench reports is added to CallHistory, whose callback queues Refresh
 * onto this widget's thread. Refresh starts a numbered search in HistorySearch, whose pages are
 * also queued back to ShowPage. Only pages of the latest search number fill the list. The
 * selection is tracked by the call id kept in the time cell's UserRole, so a chosen call can be
 * selected again after re-listing. The detail text and the load button both work on a record
 * fetched fresh by that id.
 */
#include "HistoryPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <tallygate/ChannelType.h>

#include "TextHelpers.h"
#include "WindowHelpers.h"
#include "Workbench.h"

namespace tallyprobe {

using tallygate::Named;

namespace {

// kColumns is the number of columns: it sizes the row's cell array and the table.
enum Column { kTime, kChannel, kAction, kOk, kMs, kError, kColumns };
// The number of rows header sizing looks at when columns are fitted to their contents.
constexpr int kMeasuredRows = 100;

// Channel values other than eLAN and eWAN are shown as their number.
QString ChannelName(int channel) {
    if (channel == tallygate::eLAN) return QStringLiteral("局域网");
    if (channel == tallygate::eWAN) return QStringLiteral("广域网");
    return QString::number(channel);
}

// One line in the list, however many the text has.
QString OneLine(const std::string& text) {
    // For example, "a\nb\n" becomes "a b".
    return Shown(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
}

// Order of the text: the error (only for a failed call with error text), then either a note that
// nothing was sent, or the request as sent, the answer or the send failure, and notes on truncated
// parts.
QString DetailText(const CallRecord& call) {
    QString text;
    if (!call.ok && !call.error.empty()) text += QStringLiteral("错误：") + Shown(call.error) + QStringLiteral("\n\n");
    if (!call.reachedWire) return text + QStringLiteral("（这次调用没有发出请求）");
    text += QStringLiteral("请求（原样发送）：\n") + Shown(call.wire.url) + QLatin1Char('\n') +
            Shown(call.wire.requestHead + call.wire.requestBody);
    if (call.requestCut) text += QStringLiteral("\n（请求正文超过1 MB，已截断）");
    text += QStringLiteral("\n\n答复：\n");
    if (!call.wire.failure.empty()) {
        text += QStringLiteral("（未收到答复：") + Shown(call.wire.failure) + "）";
    } else {
        text += Shown(call.wire.responseHead + call.wire.responseBody);
        if (call.answerCut) text += QStringLiteral("\n（答复超过1 MB，已截断）");
    }
    if (call.inputCut) text += QStringLiteral("\n（输入超过1 MB，已截断，不能载入编辑器）");
    return text;
}

QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// What keeps the calls from the file, in the user's words; empty when
// nothing does.
QString ProblemText(const CallHistory::Status& status, const std::filesystem::path& file) {
    QStringList lines;
    // A non-empty movedAside path means a damaged file was moved there and a new history started.
    if (!status.movedAside.empty()) {
        lines << QStringLiteral("历史记录文件已损坏，已移到 %1，新的历史记录从此开始。").arg(Path(status.movedAside));
    }
    const QString cannot = QStringLiteral("历史记录无法保存：");
    // Each trouble adds at most one line. kBusy has no "cannot save" prefix, because the calls
    // wait in memory until the file is free.
    switch (status.trouble) {
        case CallHistory::Trouble::kNone: break;
        case CallHistory::Trouble::kNoFolder:
            lines << cannot + QStringLiteral("没有数据文件夹，XDG_DATA_HOME 和 HOME 都没有指明。");
            break;
        case CallHistory::Trouble::kLink:
            lines << cannot + QStringLiteral("%1 是一个符号链接。历史记录从不跟随链接，以免写进链接所指的文件；"
                                             "删除这个链接后即可保存。")
                                  .arg(Path(file));
            break;
        case CallHistory::Trouble::kNotAFile:
            lines << cannot + QStringLiteral("%1 不是普通文件。").arg(Path(file));
            break;
        case CallHistory::Trouble::kNotOwned:
            lines << cannot + QStringLiteral("%1 属于其他用户，历史记录不使用别人的文件。").arg(Path(file));
            break;
        case CallHistory::Trouble::kBusy:
            lines << (status.waiting == 0
                          ? QStringLiteral("历史记录文件正被其他程序占用，空闲后再读写。")
                          : QStringLiteral("历史记录文件正被其他程序占用：%1 次调用暂存在内存中，文件空闲后写入。")
                                .arg(status.waiting));
            break;
        case CallHistory::Trouble::kOther: lines << cannot + Shown(status.detail); break;
    }
    // Counts calls that never reached the file.
    if (status.lost != 0) lines << QStringLiteral("%1 次调用没有保存。").arg(status.lost);
    if (!status.readFailure.empty()) lines << QStringLiteral("历史记录暂时无法读取：") + Shown(status.readFailure);
    // Returns an empty string when nothing applies, and ShowProblem then hides the label.
    return lines.join(QLatin1Char('\n'));
}

void FillRow(QTableWidget& list, int row, const CallRecord& call) {
    // The order of cells follows the Column enum.
    const QString cells[kColumns] = {
        QString::fromStdString(tallygate::FormatTimestamp(call.at)),
        ChannelName(call.channel),
        QString::fromStdString(call.action),
        call.ok ? QStringLiteral("是") : QStringLiteral("否"),
        QString::fromStdString(tallygate::ElapsedText(call.ms)) + QStringLiteral("秒"),
        OneLine(call.error),
    };
    for (int column = 0; column < kColumns; ++column) list.setItem(row, column, new QTableWidgetItem(cells[column]));
    // The id is stored on the time cell, where SelectedId and Reselect read it back.
    list.item(row, kTime)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(call.id));
}

}  // namespace

// History and search callbacks only queue work onto this object's thread. Refresh and ShowPage
// therefore run in the GUI thread, after the constructor has built the widgets they use.
HistoryPage::HistoryPage(Workbench& workbench, LoadInput load, std::filesystem::path file, CallHistory::Limits limits)
    : history_(std::move(file), limits,
               [this] { QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection); }),
      searcher_(history_,
                [this](const HistorySearch::Page& page) {
                    // The page is copied into the queued lambda, so it outlives the searcher's
                    // call.
                    QMetaObject::invokeMethod(this, [this, page] { ShowPage(page); }, Qt::QueuedConnection);
                }),
      load_(std::move(load)) {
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
    searching_ = Named(new QLabel(QStringLiteral("正在查找…"), this), QStringLiteral("lblHistorySearching"));
    searching_->hide();
    top->addWidget(searching_);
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
    // Sized by the rows a user sees first: measuring a thousand rows at each
    // page of a search would hold up the typing.
    list_->horizontalHeader()->setResizeContentsPrecision(kMeasuredRows);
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

    // Each keystroke starts a new search, and older searches' pages are dropped in ShowPage.
    connect(search_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
        // Only user selection reaches this handler, because ShowPage and Reselect block the list's
        // signals while they change rows.
        chosen_ = SelectedId();
        ShowSelected();
    });
    connect(loadButton_, &QPushButton::clicked, this, [this] { LoadSelected(); });
    // Every call the workbench reports from now on is added to the history.
    workbench.OnCall([this](const CallRecord& call) { Keep(call); });
    // Lists all calls, since the search text is empty at start.
    Refresh();
}

// The writer says when the call is in the file, and the list follows then.
void HistoryPage::Keep(const CallRecord& call) { history_.Add(call); }

// Searched afresh in the file, so calls of another run of the tool show
// too. The search runs on the searcher's thread: typing never waits for it.
void HistoryPage::Refresh() {
    // Start returns the new search's number, which ShowPage compares with each page.
    latest_ = searcher_.Start(search_->text().toStdString());
    // The old rows stay on screen until the first readable page of this search clears them.
    listing_ = false;
    searching_->show();
}

// The first page of the latest search replaces the list, the next ones
// follow it; pages of an older text are too late and dropped. A file that
// cannot be read now leaves the list as it was.
void HistoryPage::ShowPage(const HistorySearch::Page& page) {
    // Pages from a search older than the latest are ignored.
    if (page.search != latest_) return;
    if (page.readable) {
        // Without the blocker, clearing or refilling rows would emit itemSelectionChanged and
        // overwrite chosen_.
        const QSignalBlocker quiet(list_);
        // Only the first readable page of a search clears the list; later pages append.
        if (!listing_) list_->setRowCount(0);
        listing_ = true;
        const int first = list_->rowCount();
        list_->setRowCount(first + static_cast<int>(page.calls.size()));
        for (int row = first; row < list_->rowCount(); ++row) {
            FillRow(*list_, row, page.calls[static_cast<std::size_t>(row - first)]);
        }
        list_->resizeColumnsToContents();
        // Looks only at the rows just added, since earlier rows were checked with their own page.
        Reselect(first);
    }
    // Pages before the last one stop here, so the searching label stays up.
    if (!page.last) return;
    searching_->hide();
    // The chosen call stays chosen only while it is still listed.
    if (listing_) chosen_ = SelectedId();
    ShowSelected();
    ShowProblem();
}

// Selects the chosen call when it is among the rows from firstRow on.
void HistoryPage::Reselect(int firstRow) {
    // The loop ends at once when no call is chosen.
    for (int row = firstRow; row < list_->rowCount() && chosen_ != 0; ++row) {
        if (list_->item(row, kTime)->data(Qt::UserRole).toLongLong() != chosen_) continue;
        {
            // Selecting with signals blocked leaves chosen_ unchanged. The detail pane is then
            // updated directly below.
            const QSignalBlocker quiet(list_);
            list_->selectRow(row);
        }
        ShowSelected();
        return;
    }
}

void HistoryPage::ShowProblem() {
    const QString problem = ProblemText(history_.State(), history_.File());
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
}

// Returns 0 when nothing is selected, so 0 stands for no call throughout the page.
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
    // Get may return no record, for example when the call can no longer be found; the button is
    // then disabled and the detail pane cleared.
    const std::optional<CallRecord> call = id ? history_.Get(id) : std::nullopt;
    // A call whose input was truncated cannot be loaded, so the button stays off.
    loadButton_->setEnabled(call && !call->inputCut);
    detail_->setPlainText(call ? DetailText(*call) : QString());
}

void HistoryPage::LoadSelected() {
    const std::int64_t id = SelectedId();
    // The record is fetched again here rather than taken from the detail view.
    const std::optional<CallRecord> call = id ? history_.Get(id) : std::nullopt;
    // load_ receives only calls whose input is complete.
    if (call && !call->inputCut) load_(*call);
}

}  // namespace tallyprobe
