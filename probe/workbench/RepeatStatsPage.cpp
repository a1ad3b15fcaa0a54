/*
 * Shows the figures and a chart of the sends in one run, driven by the workbench's hooks. When a
 * run starts, the page clears everything and stamps the run's start on the steady clock. Each
 * kSendParas call reported while the workbench is running goes through Add, which plots its point,
 * hands the sample to stats_ and refreshes the labels, and refreshes the failure table only when
 * the call failed. When the run ends, only the state label changes, so the figures stay until the
 * next start. BuildFigures must run before BuildChart, which appends the chart to the layout
 * BuildFigures created.
 */
#include "RepeatStatsPage.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include "CallRecord.h"
#include "WindowHelpers.h"
#include "Workbench.h"

namespace tallyprobe {

using tallygate::Named;

namespace {

// Before the first point the axes show a second and a tenth of one.
constexpr double kEmptySeconds = 1.0;
constexpr double kEmptyMillis = 100.0;
// Room above the slowest send, so its point is not cut by the frame.
constexpr double kHeadroom = 1.1;

QString Millis(std::int64_t ms) { return QStringLiteral("%1 毫秒").arg(ms); }

// A failure's text on one line of the table; the cell's tip keeps it whole.
QString OneLine(const std::string& error) {
    // simplified() turns each run of whitespace, line breaks included, into one space and trims
    // both ends, so "timeout\n  retry" becomes "timeout retry".
    return QString::fromStdString(error).simplified();
}

// Each logical column takes two grid columns, caption then value: column 0 uses grid columns 0 and
// 1, and column 1 uses 2 and 3. The value shows a dash until ShowFigures fills it.
QLabel* Figure(QGridLayout* grid, int row, int column, const QString& caption, const QString& name) {
    auto* value = Named(new QLabel(QStringLiteral("—")), name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(new QLabel(caption), row, column * 2);
    grid->addWidget(value, row, column * 2 + 1);
    return value;
}

// Widens an axis to hold value, to a round end, only when it falls outside:
// a long run appends points without touching the axes most of the time.
void Reach(QValueAxis* axis, double value) {
    // The axis only ever grows. A value at or below the current max returns at once; otherwise the
    // range becomes 0..value, and applyNiceNumbers moves the end out to a round tick.
    if (value <= axis->max()) return;
    axis->setRange(0, value);
    axis->applyNiceNumbers();
}

}  // namespace

// Clear runs before the hooks are attached, so the axes start at their empty ranges. Clear never
// sets the state label, which is why it is set right after.
RepeatStatsPage::RepeatStatsPage(Workbench& bench) : bench_(bench) {
    setObjectName(QStringLiteral("RepeatStatsPage"));
    setFont(ToolFont());
    BuildFigures();
    BuildChart();
    Clear();
    state_->setText(QStringLiteral("尚未发送"));
    bench_.OnRunStarted([this] {
        Clear();
        state_->setText(QStringLiteral("进行中"));
        runStart_ = std::chrono::steady_clock::now();
    });
    bench_.OnCall([this](const CallRecord& call) {
        // Calls made outside a run, and calls of any other kind, leave the page untouched.
        if (bench_.Running() && call.kind == CallKind::kSendParas) Add(call);
    });
    // Only the state label changes here, so the last run's figures and chart stay visible.
    bench_.OnRunEnded([this] { state_->setText(QStringLiteral("已结束")); });
}

void RepeatStatsPage::BuildFigures() {
    auto* column = new QVBoxLayout(this);
    // Counts on the left, times on the right, each read from top to bottom.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(tallygate::Twips(120));
    grid->setColumnMinimumWidth(1, tallygate::Twips(1500));
    // The last grid column takes the spare width, so the two figure columns stay packed to the
    // left.
    grid->setColumnStretch(3, 1);
    state_ = Figure(grid, 0, 0, QStringLiteral("状态："), QStringLiteral("lblRepeatState"));
    sends_ = Figure(grid, 1, 0, QStringLiteral("发送次数："), QStringLiteral("lblSends"));
    failures_ = Figure(grid, 2, 0, QStringLiteral("失败次数："), QStringLiteral("lblFailures"));
    min_ = Figure(grid, 0, 1, QStringLiteral("最短："), QStringLiteral("lblMinMs"));
    median_ = Figure(grid, 1, 1, QStringLiteral("中位数："), QStringLiteral("lblMedianMs"));
    p95_ = Figure(grid, 2, 1, QStringLiteral("95%分位："), QStringLiteral("lblP95Ms"));
    max_ = Figure(grid, 3, 1, QStringLiteral("最长："), QStringLiteral("lblMaxMs"));
    column->addLayout(grid);

    failureTable_ = Named(new QTableWidget(0, 2), QStringLiteral("tblFailures"));
    failureTable_->setHorizontalHeaderLabels({QStringLiteral("失败原因"), QStringLiteral("次数")});
    failureTable_->verticalHeader()->hide();
    failureTable_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    failureTable_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    failureTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    failureTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    failureTable_->setWordWrap(false);
    // The table is capped at five header heights, so the chart below keeps most of the page's
    // height.
    failureTable_->setMaximumHeight(failureTable_->horizontalHeader()->sizeHint().height() * 5);
    column->addWidget(failureTable_);
}

// failed_ is added after times_, so a failure's red square is drawn on top of the same point on
// the line.
void RepeatStatsPage::BuildChart() {
    times_ = new QLineSeries;
    times_->setName(QStringLiteral("每次耗时"));
    times_->setPointsVisible(true);
    failed_ = new QScatterSeries;
    failed_->setName(QStringLiteral("失败"));
    failed_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    failed_->setMarkerSize(9);
    failed_->setColor(Qt::red);
    failed_->setBorderColor(Qt::darkRed);

    auto* chart = new QChart;
    chart->setFont(font());
    chart->legend()->setFont(font());
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->addSeries(times_);
    chart->addSeries(failed_);
    seconds_ = new QValueAxis;
    seconds_->setTitleText(QStringLiteral("距开始（秒）"));
    seconds_->setLabelFormat(QStringLiteral("%g"));
    millis_ = new QValueAxis;
    millis_->setTitleText(QStringLiteral("耗时（毫秒）"));
    millis_->setLabelFormat(QStringLiteral("%d"));
    for (QValueAxis* axis : {seconds_, millis_}) {
        axis->setTitleFont(font());
        axis->setLabelsFont(font());
    }
    chart->addAxis(seconds_, Qt::AlignBottom);
    chart->addAxis(millis_, Qt::AlignLeft);
    // Both series share both axes, so a failure's square lands exactly on its point of the line;
    // the casts give the initializer list one element type.
    for (QXYSeries* series : {static_cast<QXYSeries*>(times_), static_cast<QXYSeries*>(failed_)}) {
        series->attachAxis(seconds_);
        series->attachAxis(millis_);
    }

    chart_ = Named(new QChartView(chart), QStringLiteral("chartRepeatTimes"));
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setMinimumHeight(240);
    // layout() is the QVBoxLayout made in BuildFigures; it would be null if BuildChart ran first.
    layout()->addWidget(chart_);
}

// Resets the samples, both series and the axis ranges, then redraws the labels and the failure
// table from the now empty stats_.
void RepeatStatsPage::Clear() {
    stats_.Clear();
    times_->clear();
    failed_->clear();
    seconds_->setRange(0, kEmptySeconds);
    millis_->setRange(0, kEmptyMillis);
    ShowFigures();
    ShowFailures();
}

void RepeatStatsPage::Add(const CallRecord& call) {
    // The call ends just before it is reported; it began its time earlier.
    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - runStart_).count();
    // The start time is the report time minus the call's duration. For example, a call reported
    // 2500 ms into the run that took 300 ms is placed at 2200 ms. The clamp keeps a call that
    // began before runStart_ at 0.
    RepeatSample sample{std::max<std::int64_t>(0, sinceStart - call.ms), call.ms, call.ok, call.error};
    // The sample is plotted before stats_.Add because it is moved into stats_ there.
    Plot(sample);
    stats_.Add(std::move(sample));
    ShowFigures();
    // A success cannot change any failure group, so the table is rebuilt only after a failure.
    if (!call.ok) ShowFailures();
}

void RepeatStatsPage::ShowFigures() {
    sends_->setText(QString::number(stats_.Sends()));
    failures_->setText(QString::number(stats_.Failures()));
    const std::optional<TimeFigures> times = stats_.Times();
    min_->setText(times ? Millis(times->min) : QStringLiteral("—"));
    median_->setText(times ? Millis(times->median) : QStringLiteral("—"));
    p95_->setText(times ? Millis(times->p95) : QStringLiteral("—"));
    max_->setText(times ? Millis(times->max) : QStringLiteral("—"));
}

void RepeatStatsPage::ShowFailures() {
    const std::vector<FailureCount>& groups = stats_.FailuresByError();
    // The whole table is rebuilt from the groups each time: setRowCount grows or trims it, and
    // every cell gets a new item.
    failureTable_->setRowCount(static_cast<int>(groups.size()));
    for (int row = 0; row < failureTable_->rowCount(); ++row) {
        const FailureCount& group = groups[static_cast<std::size_t>(row)];
        auto* error = new QTableWidgetItem(OneLine(group.error));
        error->setToolTip(QString::fromStdString(group.error));
        failureTable_->setItem(row, 0, error);
        auto* count = new QTableWidgetItem(QString::number(group.count));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        failureTable_->setItem(row, 1, count);
    }
}

void RepeatStatsPage::Plot(const RepeatSample& sample) {
    // The x axis is in seconds: an atMs of 2200 plots at 2.2.
    const double seconds = static_cast<double>(sample.atMs) / 1000.0;
    const auto ms = static_cast<double>(sample.ms);
    times_->append(seconds, ms);
    // A failed send is on both series, as a point of the line and as a red square.
    if (!sample.ok) failed_->append(seconds, ms);
    Reach(seconds_, seconds);
    // The y axis is widened to 110% of the time: a 200 ms send asks for 220.
    Reach(millis_, ms * kHeadroom);
}

}  // namespace tallyprobe
