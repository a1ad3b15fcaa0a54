// The workbench's 重复统计 page, fed by the real main window's 发送 and
// 重复发送 against the simulator.
#include <string>
#include <vector>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <QXYSeries>
#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "Workbench.h"
#include "frmMain.h"

namespace tallyprobe {
namespace {

using tallygate::test::ModalDriver;

class RepeatStatsPageTest : public ProbeTest {
protected:
    // The constructor loads the users sample over LAN, so every press of 发送 sends the same query
    // to the simulator.
    RepeatStatsPageTest() : ProbeTest(kUsersSample) {
        // 重复发送 is cleared as the last wanted send ends, so the loop
        // stops after it whatever the machine's speed.
        Find<Workbench>(window_, "Workbench")->OnCall([this](const CallRecord&) {
            // stopAfter_ stays zero until Repeat sets it, and the count is at least one on the
            // first call, so a plain Press never clears the box.
            if (++calls_ == stopAfter_) Find<QCheckBox>(window_, "chkRepeat")->setChecked(false);
        });
        UseLan();
        Find<QAction>(window_, "mnuEg_1")->trigger();
    }

    // One press of 发送 with 重复发送 checked, for this many sends; watch
    // looks at the window every 20 ms meanwhile.
    void Repeat(int sends, const std::function<void()>& watch = [] {}) {
        // The count is reset for each run, so an earlier run's calls do not shorten this one.
        calls_ = 0;
        stopAfter_ = sends;
        Find<QCheckBox>(window_, "chkRepeat")->setChecked(true);
        Press(watch);
    }
    // One press of 发送 as the check box stands.
    void Press(const std::function<void()>& watch = [] {}) {
        // The click returns only after its sends end, so the ticker fires only while events are
        // run during the click. The tests read the final figures right after Press on that basis.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, watch);
        ticker.start(20);
        Find<QPushButton>(window_, "cmdSendAllParas")->click();
    }

    std::string Label(const char* name) { return Find<QLabel>(window_, name)->text().toStdString(); }
    // A time figure such as "312 毫秒".
    std::int64_t Ms(const char* name) {
        const std::string text = Label(name);
        EXPECT_TRUE(text.ends_with(" 毫秒")) << name << ": " << text;
        // stoll reads the leading digits and stops at the space, so "312 毫秒" gives 312.
        return std::stoll(text);
    }
    bool Running() { return Find<Workbench>(window_, "Workbench")->Running(); }
    // txtProc shows this text only while a send is out and not yet answered.
    bool Sending() { return Find<QPlainTextEdit>(window_, "txtProc")->toPlainText() == "正在发送..."; }

    QChart* Chart() { return Find<QChartView>(window_, "chartRepeatTimes")->chart(); }
    QXYSeries* Series(const char* name) {
        for (QAbstractSeries* series : Chart()->series()) {
            // The chart's series are told apart by their shown names.
            if (series->name() == QString::fromUtf8(name)) return static_cast<QXYSeries*>(series);
        }
        throw std::runtime_error(std::string("no series ") + name);
    }
    QXYSeries* Times() { return Series("每次耗时"); }
    QXYSeries* Failed() { return Series("失败"); }
    QValueAxis* Axis(Qt::Orientation orientation) {
        // Takes the first axis of the orientation, as the chart is expected to have one of each.
        return static_cast<QValueAxis*>(Chart()->axes(orientation).at(0));
    }

    // The failure table as (text shown, tip, count) rows.
    std::vector<std::vector<std::string>> FailureRows() {
        const auto* table = Find<QTableWidget>(window_, "tblFailures");
        std::vector<std::vector<std::string>> rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            // Column 0 gives both the shown text and its tooltip, and column 1 gives the count.
            rows.push_back({table->item(row, 0)->text().toStdString(), table->item(row, 0)->toolTip().toStdString(),
                            table->item(row, 1)->text().toStdString()});
        }
        return rows;
    }

    frmMain window_{ProgramFolder()};
    int calls_ = 0;
    int stopAfter_ = 0;
};

TEST_F(RepeatStatsPageTest, ARepeatWithADelayShowsEverySendAsItGoesAndNoneFasterThanTheDelay) {
    constexpr int kDelayMs = 300;
    // The simulator delays the next three calls by 300 ms each, so every send of the run is
    // slowed.
    Fault(R"({"kind":"delay","ms":300,"count":3})");
    std::vector<std::string> sendsSeen;  // each change of the count while the run goes on
    std::vector<std::string> statesSeen;
    Repeat(3, [&] {
        // Samples only while the run goes on, and records a label only when it differs from the
        // last one seen.
        if (!Running()) return;
        if (sendsSeen.empty() || sendsSeen.back() != Label("lblSends")) sendsSeen.push_back(Label("lblSends"));
        if (statesSeen.empty() || statesSeen.back() != Label("lblRepeatState")) {
            statesSeen.push_back(Label("lblRepeatState"));
        }
    });
    // Seeing "0" first shows that the page switched to the run before the first send was answered.
    EXPECT_EQ(sendsSeen, (std::vector<std::string>{"0", "1", "2", "3"})) << "updated after each send";
    EXPECT_EQ(statesSeen, (std::vector<std::string>{"进行中"}));
    EXPECT_EQ(Label("lblRepeatState"), "已结束");
    EXPECT_EQ(Label("lblSends"), "3");
    EXPECT_EQ(Label("lblFailures"), "0");
    EXPECT_TRUE(FailureRows().empty());

    const QList<QPointF> points = Times()->points();
    ASSERT_EQ(points.size(), 3) << "one point per send";
    EXPECT_EQ(Failed()->count(), 0);
    double slowest = 0;
    double fastest = points[0].y();
    for (qsizetype n = 0; n < points.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_GE(points[n].y(), kDelayMs);
        slowest = std::max(slowest, points[n].y());
        fastest = std::min(fastest, points[n].y());
        // A send begins after the one before it has taken its time; each
        // point's two whole milliseconds may each have lost a fraction.
        if (n > 0) {
            // x is in seconds and y in whole milliseconds. For example, if the previous send took
            // 301 ms, the next point must lie at least 0.299 s later.
            EXPECT_GE(points[n].x() - points[n - 1].x(), (points[n - 1].y() - 2) / 1000.0);
        }
        EXPECT_LE(points[n].x(), Axis(Qt::Horizontal)->max()) << "inside the chart";
        EXPECT_LE(points[n].y(), Axis(Qt::Vertical)->max()) << "inside the chart";
    }
    EXPECT_GE(points[0].x(), 0);
    // The labels show whole milliseconds, so the chart's extremes are truncated before being
    // compared.
    EXPECT_EQ(Ms("lblMinMs"), static_cast<std::int64_t>(fastest));
    EXPECT_EQ(Ms("lblMaxMs"), static_cast<std::int64_t>(slowest));
    EXPECT_GE(Ms("lblMedianMs"), Ms("lblMinMs"));
    EXPECT_GE(Ms("lblP95Ms"), Ms("lblMedianMs"));
    // With only three samples, the 95th percentile falls on the slowest send.
    EXPECT_EQ(Ms("lblP95Ms"), Ms("lblMaxMs")) << "of three sends the 95th is the slowest";
}

TEST_F(RepeatStatsPageTest, FailuresAreGroupedByTheirTextWithCountsAndMarkedInTheChart) {
    // Faults queue up: one call fails with a detail text, then two are blocked by the firewall,
    // and the fourth succeeds.
    Fault(R"({"kind":"messagedetail","detail":"对象名 't_x' 无效。"})");
    Fault(R"({"kind":"firewall","count":2})");
    ModalDriver driver;  // each failure's box is answered
    Repeat(4);
    // One box is answered per failed send.
    EXPECT_EQ(driver.boxes().size(), 3u);
    EXPECT_EQ(Label("lblSends"), "4");
    EXPECT_EQ(Label("lblFailures"), "3");
    EXPECT_EQ(FailureRows(), (std::vector<std::vector<std::string>>{
                                 {"发送请求被防火墙拦截！", "发送请求被防火墙拦截！", "2"},
                                 {"对象名 't_x' 无效。", "对象名 't_x' 无效。", "1"},
                             }))
        << "the most frequent first";

    const QList<QPointF> all = Times()->points();
    ASSERT_EQ(all.size(), 4);
    // The failures take the first three sends, so their marks are the first three points of the
    // times line.
    EXPECT_EQ(Failed()->points(), all.mid(0, 3)) << "the three failed sends, where they lie on the line";
}

TEST_F(RepeatStatsPageTest, ClearingTheRepeatKeepsTheFiguresUntilTheNextPressOfSend) {
    Fault(R"({"kind":"firewall"})");
    ModalDriver driver;
    Repeat(2);
    // Gives any late updates time to arrive, to show that the figures stay after the repeat stops.
    QTest::qWait(200);
    EXPECT_FALSE(Find<QCheckBox>(window_, "chkRepeat")->isChecked());
    EXPECT_EQ(Label("lblSends"), "2");
    EXPECT_EQ(Label("lblFailures"), "1");
    EXPECT_EQ(FailureRows().size(), 1u);
    EXPECT_EQ(Times()->count(), 2);
    EXPECT_EQ(Failed()->count(), 1);

    // The next press clears the page before its send is answered.
    Fault(R"({"kind":"delay","ms":400})");
    std::vector<std::string> whileSending;
    Press([&] {
        if (!Sending()) return;
        whileSending.push_back(Label("lblSends") + "/" + std::to_string(Times()->count()) + "/" +
                               std::to_string(Failed()->count()) + "/" + std::to_string(FailureRows().size()));
    });
    ASSERT_FALSE(whileSending.empty());
    // The first sample taken while sending shows sends, points, failure marks and table rows all
    // cleared.
    EXPECT_EQ(whileSending.front(), "0/0/0/0");
    EXPECT_EQ(Label("lblSends"), "1");
    EXPECT_EQ(Label("lblFailures"), "0");
    EXPECT_TRUE(FailureRows().empty());
    ASSERT_EQ(Times()->count(), 1);
    EXPECT_GE(Times()->at(0).y(), 400);
    EXPECT_EQ(Failed()->count(), 0);
    // With a single send, the minimum and the maximum are the same figure.
    EXPECT_EQ(Label("lblMinMs"), Label("lblMaxMs"));
}

}  // namespace
}  // namespace tallyprobe
