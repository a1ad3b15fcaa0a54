/*
 * Gives the answer grid five commands as QActions. Each action appears both as a tool button in
 * one of two group boxes and as an entry in the grid's right-click menu. Update enables the
 * commands from the model's row count and the list's current cell, and reruns on every model reset
 * and current-cell change. Every export and copy goes through Rows, which copies headers and
 * values out of the AnswerModel into a Grid. GridCsv, GridJson or GridTabText then turn that Grid
 * into bytes or text. File exports ask for a path in a save dialog, remember its folder for the
 * next dialog, write through WriteWhole and report failures in the error box.
 */
#include "ExportPage.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AnswerModel.h"
#include "WidgetHelpers.h"
#include "WindowHelpers.h"

namespace tallyprobe {

using tallygate::Named;

namespace {

// The bytes go to a temporary file beside the target, which takes the
// target's name only once everything is written. The buffer is flushed and
// checked before the commit: a write that fails only while the buffer goes
// out (a full disk) would otherwise be committed cut short.
bool WriteWhole(const QString& path, const std::string& bytes, QString* error) {
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(path);
    const auto size = static_cast<qint64>(bytes.size());
    // The && chain stops at the first failing step. A write counts as successful only when all
    // bytes are taken.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes.data(), size) == size && file.flush() && file.commit()) {
        return true;
    }
    *error = file.errorString();
    // The error text is read before cancelWriting. Because nothing is committed, the old target
    // stays as it was.
    file.cancelWriting();
    return false;
}

// Replaces the clipboard's text content.
void CopyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace

ExportPage::ExportPage(QTableView* list, AnswerModel* model, QWidget* parent)
    : QWidget(parent), list_(list), model_(model), folder_(QDir::homePath()) {
    setObjectName(QStringLiteral("ExportPage"));
    exportCsv_ = Command(QStringLiteral("ExportCsv"), QStringLiteral("导出CSV..."), &ExportPage::cmdExportCsv_Click);
    exportJson_ = Command(QStringLiteral("ExportJson"), QStringLiteral("导出JSON..."), &ExportPage::cmdExportJson_Click);
    copyCell_ = Command(QStringLiteral("CopyCell"), QStringLiteral("复制单元格"), &ExportPage::cmdCopyCell_Click);
    copyRow_ = Command(QStringLiteral("CopyRow"), QStringLiteral("复制行"), &ExportPage::cmdCopyRow_Click);
    copyAll_ = Command(QStringLiteral("CopyAll"), QStringLiteral("复制全部"), &ExportPage::cmdCopyAll_Click);

    // The status line above the groups; Update fills it in.
    status_ = Named(new QLabel(this), QStringLiteral("lblGrid"));
    auto* files = CommandGroup(
        QStringLiteral("fraExport"), QStringLiteral("导出到文件"), {exportCsv_, exportJson_},
        {QStringLiteral("CSV为UTF-8编码（带BOM），电子表格程序可直接打开中文。"
                        "以 = + - @ 开头的文本（数字除外）前加一个 ' ，打开时不会被当作公式执行。"),
         QStringLiteral("JSON为每行一个对象的数组，数值、布尔值保持原类型。")});
    auto* copies = CommandGroup(QStringLiteral("fraCopy"), QStringLiteral("复制到剪贴板"), {copyCell_, copyRow_, copyAll_},
                                {QStringLiteral("复制单元格、复制行作用于表格中的当前单元格。复制行、复制全部为带表头、"
                                                "制表符分隔的文本，可直接粘贴到电子表格。也可在表格上右击。")});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(files);
    layout->addWidget(copies);
    layout->addStretch();

    gridMenu_ = Named(new QMenu(this), QStringLiteral("mnuGrid"));
    gridMenu_->addActions({copyCell_, copyRow_, copyAll_});
    gridMenu_->addSeparator();
    gridMenu_->addActions({exportCsv_, exportJson_});
    // CustomContextMenu makes the view emit customContextMenuRequested with a point in viewport
    // coordinates, which is why the lambda maps from the viewport.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { gridMenu_->popup(list_->viewport()->mapToGlobal(at)); });

    // The grid's model changes only by resets.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { Update(); });
    // A change of current cell turns the cell and row commands on or off.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { Update(); });
    // Sets the enabled states and the status text for the grid as it is at construction.
    Update();
}

// Each command is one action, shown as a button on the page and as an entry
// of the grid's menu; the button is named cmdNAME and the action mnuNAME.
QAction* ExportPage::Command(const QString& name, const QString& text, void (ExportPage::*handler)()) {
    auto* command = new QAction(text, this);
    // The "mnu" prefix is three characters long; CommandGroup cuts it off with mid(3) to name the
    // button.
    command->setObjectName(QStringLiteral("mnu") + name);
    // Buttons show the icon text, which would drop the "..." that says a
    // dialog follows.
    command->setIconText(text);
    // For example, name ExportCsv gives "Tallyprobe.ExportPage.cmdExportCsv_Click", the source
    // passed to RunShowingErrors.
    const std::string source = "Tallyprobe.ExportPage.cmd" + name.toStdString() + "_Click";
    connect(command, &QAction::triggered, this,
            [this, source, handler] { RunShowingErrors(source, [this, handler] { (this->*handler)(); }); });
    return command;
}

// A frame with a row of command buttons and notes on them below.
QGroupBox* ExportPage::CommandGroup(const QString& name, const QString& title, std::initializer_list<QAction*> commands,
                                    const QStringList& notes) {
    auto* group = Named(new QGroupBox(title, this), name);
    auto* buttons = new QHBoxLayout;
    for (QAction* command : commands) {
        // For example, action mnuExportCsv gets button cmdExportCsv.
        auto* button = Named(new QToolButton(group), QStringLiteral("cmd") + command->objectName().mid(3));
        button->setDefaultAction(command);
        // Text-only buttons show the action's icon text, which Command sets to the full label.
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(buttons);
    for (const QString& text : notes) {
        auto* note = new QLabel(text, group);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    return group;
}

void ExportPage::Update() {
    const int rows = model_->rowCount();
    const bool any = rows > 0;
    // Cell and row commands need both at least one row and a valid current cell.
    const bool current = any && list_->currentIndex().isValid();
    for (QAction* command : {exportCsv_, exportJson_, copyAll_}) command->setEnabled(any);
    for (QAction* command : {copyCell_, copyRow_}) command->setEnabled(current);
    // For example, 3 rows and 5 columns give "表格共3行，5列。".
    status_->setText(any ? QStringLiteral("表格共%1行，%2列。").arg(rows).arg(model_->columnCount())
                         : QStringLiteral("表格为空：发送一个返回记录的请求后，可在此导出或复制。"));
}

// The header list always covers all columns, and the rows run from first to first + count - 1.
// Callers pass ranges inside the model, and a count of 0 gives headers only.
Grid ExportPage::Rows(int first, int count) const {
    Grid grid;
    for (int column = 0; column < model_->columnCount(); ++column) {
        grid.columns.push_back(model_->Header(column).toStdString());
    }
    for (int row = first; row < first + count; ++row) {
        std::vector<tallygate::Json>& values = grid.rows.emplace_back();
        for (int column = 0; column < model_->columnCount(); ++column) values.push_back(model_->Value(row, column));
    }
    return grid;
}

bool ExportPage::ExportCsv(const QString& path) { return Export(Format::kCsv, path); }

bool ExportPage::ExportJson(const QString& path) { return Export(Format::kJson, path); }

void ExportPage::cmdExportCsv_Click() { AskAndExport(Format::kCsv); }

void ExportPage::cmdExportJson_Click() { AskAndExport(Format::kJson); }

void ExportPage::AskAndExport(Format format) {
    const bool csv = format == Format::kCsv;
    const QString suffix = csv ? QStringLiteral("csv") : QStringLiteral("json");
    // The suggested name carries the current time in yyyyMMdd_HHmmss form plus the format's
    // suffix.
    const QString name =
        QStringLiteral("返回结果_%1.%2").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")), suffix);
    QFileDialog dialog(this, csv ? QStringLiteral("导出CSV") : QStringLiteral("导出JSON"), QDir(folder_).filePath(name),
                       csv ? QStringLiteral("CSV文件 (*.csv);;所有文件 (*)") : QStringLiteral("JSON文件 (*.json);;所有文件 (*)"));
    dialog.setObjectName(QStringLiteral("dlgExport"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix is added when the user types a name without one.
    dialog.setDefaultSuffix(suffix);
    // Cancelling the dialog leaves the folder and the files untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    // The folder is remembered before the write, so it is kept even when the export then fails.
    folder_ = QFileInfo(path).absolutePath();
    // The result is not needed here because Export has already shown any failure.
    Export(format, path);
}

bool ExportPage::Export(Format format, const QString& path) {
    // The whole grid is copied out of the model again on each export.
    const Grid grid = Rows(0, model_->rowCount());
    const std::string bytes = format == Format::kCsv ? GridCsv(grid) : GridJson(grid);
    QString error;
    if (WriteWhole(path, bytes, &error)) return true;
    tallygate::ShowError(QStringLiteral("导出失败，无法写入文件：%1\r\n%2").arg(QDir::toNativeSeparators(path), error).toStdString());
    return false;
}

void ExportPage::cmdCopyCell_Click() {
    const QModelIndex current = list_->currentIndex();
    // With no current cell there is nothing to copy, so the click does nothing.
    if (!current.isValid()) return;
    CopyText(model_->Cell(current.row(), current.column()));
}

void ExportPage::cmdCopyRow_Click() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid()) return;
    // One row, preceded by the header line.
    CopyText(QString::fromStdString(GridTabText(Rows(current.row(), 1))));
}

void ExportPage::cmdCopyAll_Click() { CopyText(QString::fromStdString(GridTabText(Rows(0, model_->rowCount())))); }

}  // namespace tallyprobe
