#pragma once
// The workbench page 历史: the calls kept in the history, newest first, found
// by any text they contain; the selected call's request as sent and its
// answer; and its input put back into its editor to be sent again.
#include <cstdint>
#include <filesystem>
#include <functional>

#include <QWidget>

#include "CallHistory.h"
#include "CallRecord.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tallyprobe {

class Workbench;

class HistoryPage : public QWidget {
public:
    // Puts a kept call's input back into the editor it came from.
    using LoadInput = std::function<void(const CallRecord&)>;

    // Keeps every call the workbench reports.
    HistoryPage(Workbench& workbench, LoadInput load, std::filesystem::path file = CallHistory::DefaultPath());

private:
    void Keep(const CallRecord& call);
    void Refresh();
    void ShowSelected();
    void LoadSelected();
    std::int64_t SelectedId() const;

    CallHistory history_;
    LoadInput load_;
    QLineEdit* search_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QLabel* problem_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    std::int64_t shown_ = 0;  // the call in the detail view
};

}  // namespace tallyprobe
