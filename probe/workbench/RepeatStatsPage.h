#pragma once
// The workbench page 重复统计: the figures of the last run of 发送 (every
// send of 重复发送, or the one send), the failures grouped by their text,
// and each send's time over the run as a chart. It keeps the last run's
// figures until the next run begins.
#include <chrono>

#include <QWidget>

#include "RepeatStats.h"

class QLabel;
class QTableWidget;

QT_BEGIN_NAMESPACE
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace tallyprobe {

struct CallRecord;
class Workbench;

class RepeatStatsPage : public QWidget {
public:
    explicit RepeatStatsPage(Workbench& bench);

private:
    void BuildFigures();
    void BuildChart();

    void Clear();
    void Add(const CallRecord& call);
    void ShowFigures();
    void ShowFailures();
    void Plot(const RepeatSample& sample);

    Workbench& bench_;
    RepeatStats stats_;
    std::chrono::steady_clock::time_point runStart_;

    QLabel* state_ = nullptr;
    QLabel* sends_ = nullptr;
    QLabel* failures_ = nullptr;
    QLabel* min_ = nullptr;
    QLabel* median_ = nullptr;
    QLabel* p95_ = nullptr;
    QLabel* max_ = nullptr;
    QTableWidget* failureTable_ = nullptr;
    QChartView* chart_ = nullptr;
    QLineSeries* times_ = nullptr;
    QScatterSeries* failed_ = nullptr;
    QValueAxis* seconds_ = nullptr;
    QValueAxis* millis_ = nullptr;
};

}  // namespace tallyprobe
