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
#include "HistorySearch.h"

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
    HistoryPage(Workbench& workbench, LoadInput load, std::filesystem::path file = CallHistory::DefaultPath(),
                CallHistory::Limits limits = {});

private:
    void Keep(const CallRecord& call);
    void Refresh();
    void ShowPage(const HistorySearch::Page& page);
    void Reselect(int firstRow);
    void ShowProblem();
    void ShowSelected();
    void LoadSelected();
    std::int64_t SelectedId() const;

    CallHistory history_;
    HistorySearch searcher_;  // after history_, which it reads
    LoadInput load_;
    QLineEdit* search_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* searching_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    std::int64_t shown_ = 0;  // the call in the detail view
    // The call the user chose, selected again whenever a search lists it.
    std::int64_t chosen_ = 0;
    std::uint64_t latest_ = 0;  // the number of the latest search started
    bool listing_ = false;  // the list holds pages of the latest search
};

}  // namespace tallyprobe
