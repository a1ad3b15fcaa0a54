// The workbench's record of each call of the tool, taken through the real
// main window against the simulator.
#include <optional>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "ThreadContext.h"
#include "Workbench.h"
#include "WorkbenchPlace.h"
#include "frmMain.h"

namespace tallyprobe {
namespace {

using tallygate::test::ModalDriver;

// The fixture builds a main window, finds its Workbench and collects every record it reports, in
// order of report.
class WorkbenchTest : public ProbeTest {
protected:
    WorkbenchTest() : ProbeTest(kUsersSample) {
        // The subscription is made in the constructor, before any test can send.
        bench_.OnCall([this](const CallRecord& record) { seen_.push_back(record); });
    }

    // mnuEg_1 fills the editors with a sample, and cmdSendAllParas sends it; the click returns
    // once the call has ended.
    void Send() {
        Find<QAction>(window_, "mnuEg_1")->trigger();
        Find<QPushButton>(window_, "cmdSendAllParas")->click();
    }

    // window_ is declared before bench_, so bench_'s initialiser searches a window that is already
    // built. Swapping the two would search an unbuilt window.
    frmMain window_{ProgramFolder()};
    Workbench& bench_ = *Find<Workbench>(window_, "Workbench");
    std::vector<CallRecord> seen_;
};

TEST_F(WorkbenchTest, EverySendIsRecordedWithTheExchangeThatCarriedIt) {
    struct Case {
        bool wide;
        const char* fault;  // a simulator fault, or none
        bool ok;
        const char* error;
    } const cases[] = {
        {false, nullptr, true, ""},
        {true, nullptr, true, ""},
        {false, R"({"kind":"firewall"})", false, "发送请求被防火墙拦截！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : c.wide ? "WAN" : "LAN");
        c.wide ? UseWan() : UseLan();
        if (c.fault) Fault(c.fault);
        // Cleared per case, so each case sees only its own record.
        seen_.clear();
        // The driver lives across Send, so a box the window raises is taken by it and counted in
        // boxes().
        ModalDriver driver;
        Send();
        ASSERT_EQ(seen_.size(), 1u);
        const CallRecord& call = seen_[0];
        EXPECT_EQ(call.kind, CallKind::kSendParas);
        EXPECT_EQ(call.channel, c.wide ? tallygate::eWAN : tallygate::eLAN);
        EXPECT_EQ(call.ok, c.ok);
        EXPECT_EQ(call.error, c.error);
        EXPECT_EQ(call.action, "GetData");
        EXPECT_EQ(call.input, Find<QPlainTextEdit>(window_, "txtParas")->toPlainText().toStdString());
        ASSERT_TRUE(call.reachedWire);
        // The editor's text is the request body byte for byte.
        EXPECT_EQ(call.wire.requestBody, call.input) << "the editor's text goes out as it is";
        EXPECT_TRUE(call.wire.requestHead.starts_with("POST /")) << call.wire.requestHead;
        // The firewall case also answers 200; its failure comes in the answer, not the status.
        EXPECT_EQ(call.wire.status, 200);
        EXPECT_FALSE(call.wire.responseBody.empty());
        EXPECT_GE(call.ms, 0);
        ASSERT_TRUE(bench_.LastCall());
        EXPECT_EQ(bench_.LastCall()->wire.requestBody, call.wire.requestBody);
    }
}

TEST_F(WorkbenchTest, ACallThatRaisesIsRecordedAsAFailureWithItsText) {
    UseLan();
    // A host with a space makes building the URL raise, so the call never reaches the wire and its
    // error is the raised text.
    tallygate::WorkingSettings().APISvrIP = "exa mple";
    ModalDriver driver;
    Send();
    ASSERT_EQ(driver.boxes().size(), 1u) << "the window still shows what was raised";
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_FALSE(seen_[0].ok);
    EXPECT_FALSE(seen_[0].reachedWire);
    EXPECT_NE(seen_[0].error.find("malformed URL"), std::string::npos) << seen_[0].error;
}

// 发送 waits for a slow answer while 发送查询 is pressed and answered; the
// send's clock runs only while its own request is under way, so the query
// is pressed exactly while the send waits.
TEST_F(WorkbenchTest, ACallMadeWhileAnotherWaitsKeepsARecordOfItsOwn) {
    constexpr int kDelayMs = 800;
    UseLan();
    // count 2 delays both the send and the query by 800 ms each.
    Fault(R"({"kind":"delay","ms":800,"count":2})");
    const std::string sql = "select FName from t_user where FUserID = 2";
    Find<QPlainTextEdit>(window_, "txtSql")->setPlainText(QString::fromStdString(sql));
    Find<QAction>(window_, "mnuEg_1")->trigger();
    const std::string sent = Find<QPlainTextEdit>(window_, "txtParas")->toPlainText().toStdString();
    bool queried = false;
    QTimer ticker;
    // Polls every 20 ms and presses cmdQuery once, only while Timer1, the send's clock, is
    // running.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (queried || !Find<QTimer>(window_, "Timer1")->isActive()) return;
        queried = true;
        Find<QPushButton>(window_, "cmdQuery")->click();
    });
    ticker.start(20);
    ModalDriver driver;
    // The click returns only after the send has ended, with the query made and answered inside
    // that wait.
    Find<QPushButton>(window_, "cmdSendAllParas")->click();
    ticker.stop();
    ASSERT_TRUE(queried);
    EXPECT_TRUE(driver.boxes().empty());

    // The query ends first, so its record comes first.
    ASSERT_EQ(seen_.size(), 2u);
    const CallRecord& query = seen_[0];
    const CallRecord& send = seen_[1];
    EXPECT_EQ(query.kind, CallKind::kQuery);
    EXPECT_EQ(query.input, sql);
    EXPECT_TRUE(query.ok) << query.error;
    EXPECT_NE(query.wire.requestBody.find("FUserID = 2"), std::string::npos) << query.wire.requestBody;
    EXPECT_EQ(send.kind, CallKind::kSendParas);
    EXPECT_TRUE(send.ok) << send.error;
    EXPECT_EQ(send.wire.requestBody, sent) << "each call keeps the request that carried it";
    EXPECT_GE(query.ms, kDelayMs);
    // The send's time spans the query's whole 800 ms.
    EXPECT_GE(send.ms, query.ms) << "the send began before the query and ended after it";

    // Only the send counts in lblSends; the query does not.
    EXPECT_EQ(Find<QLabel>(window_, "lblSends")->text().toStdString(), "1");
    const std::string wireCustData = Find<QPlainTextEdit>(window_, "txtWireCustData")->toPlainText().toStdString();
    // The last exchange shown is the send's, whose custdata holds the sample's "order by FUserID",
    // not the query's SQL.
    EXPECT_NE(wireCustData.find("order by FUserID"), std::string::npos) << "发送原文 shows the call that ended last";
    const auto* history = Find<QTableWidget>(window_, "lstHistory");
    // Rows may be added after the calls end, so the count is waited for.
    EXPECT_TRUE(WaitFor([&] { return history->rowCount() == 2; })) << history->rowCount();
}

// Where it stands is for a screen with a window manager (WindowPlacementTest).
TEST_F(WorkbenchTest, TheMenuShowsAndHidesTheWorkbench) {
    ShowMain(window_, true);
    // Hidden at the start, then each trigger of the menu action toggles it.
    EXPECT_FALSE(bench_.isVisible());
    QAction* show = Find<QAction>(window_, "mnuWorkbench");
    EXPECT_EQ(show->text().toStdString(), "工作台");
    show->trigger();
    EXPECT_TRUE(bench_.isVisible());
    show->trigger();
    EXPECT_FALSE(bench_.isVisible());
}

}  // namespace
}  // namespace tallyprobe

namespace tallyprobe {
namespace {

// The window's frame 890 x 700 at different places on screens 1600 wide, a
// workbench 602 wide.
TEST(SpotBeside, RightOfTheWindowWhenThatFitsElseLeftElseNowhere) {
    // besidePanel starts at x 60, leaving 542 px to the left of a window placed at 602.
    const QRect screen(0, 0, 1600, 900);
    const QRect besidePanel(60, 0, 1540, 900);
    const struct {
        const char* what;
        int windowLeft;
        QRect area;
        std::optional<QRect> spot;
    } cases[] = {
        {"room on the right", 0, screen, QRect(890, 50, 602, 700)},
        {"exactly the room on the right", 108, screen, QRect(998, 50, 602, 700)},
        {"601 on the right, 109 on the left", 109, screen, std::nullopt},
        {"none on the right, room on the left", 710, screen, QRect(108, 50, 602, 700)},
        {"exactly the room on the left", 602, screen, QRect(0, 50, 602, 700)},
        {"the left taken by a panel", 602, besidePanel, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A spot takes the window's top and height, 50 and 700. Worked through: at left 0 the
        // right edge is 890, and 890 + 602 fits in 1600. At 109 only 601 px are left on the right
        // and 109 on the left, so no spot. At 710 the left spot starts at 710 − 602 = 108. With
        // the panel, 542 px on the left and 108 on the right are both short.
        const std::optional<QRect> spot = SpotBeside(QRect(c.windowLeft, 50, 890, 700), 602, c.area);
        EXPECT_EQ(spot, c.spot);
        if (spot) {
            // Every spot found lies wholly inside the area.
            EXPECT_TRUE(c.area.contains(*spot));
        }
    }
}

}  // namespace
}  // namespace tallyprobe
