#pragma once
// The workbench page that takes the answer grid elsewhere: to a CSV or JSON
// file, or to the clipboard as a cell, a row or the whole grid. It works on
// the main window's grid and gives that grid a right-click menu with the
// same commands.
#include <initializer_list>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "GridExport.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QTableView;

namespace tallyprobe {

class AnswerModel;

class ExportPage : public QWidget {
public:
    ExportPage(QTableView* list, AnswerModel* model, QWidget* parent = nullptr);

    // Write the whole grid to the file at path: the file appears complete
    // or not at all, and one that was there stays as it was when the write
    // fails. A failure is shown in the tool's error box; returns success.
    bool ExportCsv(const QString& path);
    bool ExportJson(const QString& path);

private:
    enum class Format { kCsv, kJson };

    QAction* Command(const QString& name, const QString& text, void (ExportPage::*handler)());
    QGroupBox* CommandGroup(const QString& name, const QString& title, std::initializer_list<QAction*> commands,
                            const QStringList& notes);
    void Update();
    Grid Rows(int first, int count) const;

    void cmdExportCsv_Click();
    void cmdExportJson_Click();
    void AskAndExport(Format format);
    bool Export(Format format, const QString& path);
    void cmdCopyCell_Click();
    void cmdCopyRow_Click();
    void cmdCopyAll_Click();

    QTableView* list_;
    AnswerModel* model_;
    QLabel* status_ = nullptr;
    QAction* exportCsv_ = nullptr;
    QAction* exportJson_ = nullptr;
    QAction* copyCell_ = nullptr;
    QAction* copyRow_ = nullptr;
    QAction* copyAll_ = nullptr;
    QMenu* gridMenu_ = nullptr;
    QString folder_;  // where the last export went
};

}  // namespace tallyprobe
