/*
 * Drives the main window through sends, timing, repeat, failures, the hidden page, the query page,
 * the enlarged list and the page enabling, and checks what its first activation does with an
 * updater. MainWindowTest builds a frmMain from the program folder over the users sample; its
 * helpers fill the parameters through the sample's menu action, click send and read named text
 * boxes and labels. Message boxes are recorded and answered through ModalDriver, faults are set
 * with Fault before a send, and SendAnsweredWith points the local channel at a router of the
 * test's own. UpdaterStartTest writes an updater and its ini into the program folder and looks at
 * what the first activation starts.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <tallygate/CSync.h>

#include "ForeignFolder.h"
#include "LocalServer.h"
#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "ThreadContext.h"
#include "WidgetHelpers.h"
#include "WindowHelpers.h"
#include "frmMain.h"

namespace tallyprobe {
namespace {

using tallygate::Twips;
using tallygate::test::Lf;
using tallygate::test::LocalServer;
using tallygate::test::ModalDriver;

class MainWindowTest : public ProbeTest {
protected:
    MainWindowTest() : ProbeTest(kUsersSample) {}

    // Fills txtParas from the users sample, as a click on its entry does.
    void ChooseUsers() { Find<QAction>(window_, "mnuEg_1")->trigger(); }
    void Send() { Find<QPushButton>(window_, "cmdSendAllParas")->click(); }
    std::string Text(const char* name) { return Lf(Find<QPlainTextEdit>(window_, name)->toPlainText()).toStdString(); }
    std::string Label(const char* name) { return Find<QLabel>(window_, name)->text().toStdString(); }
    QTableView* List() { return Find<QTableView>(window_, "LV"); }

    // Sends the users' sample on the local channel to a router of the test's
    // own, which answers with data as the inner "Data".
    void SendAnsweredWith(const std::string& data) {
        // The local channel is chosen first, since its port is the one replaced below.
        UseLan();
        LocalServer router;
        router.server().Post("/Webapi/Router", [data](const httplib::Request&, httplib::Response& res) {
            // The answer nests: the outer JSON carries the inner one as a string in DataJson, and
            // the inner carries data as a string in Data.
            const tallygate::Json inner = {{"Result", 200}, {"ErrMsg", ""}, {"Data", data}};
            const tallygate::Json outer = {{"Result", 200}, {"ErrMsg", ""}, {"DataJson", inner.dump()}};
            res.set_content(outer.dump(), "application/json");
        });
        router.Start();
        // Set after Start, when the router's port is known.
        tallygate::WorkingSettings().APISvrPort = std::to_string(router.port());
        ChooseUsers();
        Send();
    }

    frmMain window_{ProgramFolder()};
};

TEST_F(MainWindowTest, SendFillsTheListFromTheFirstRowAndShowsDiagnosticsAndTiming) {
    // Both channels must fill the list the same way.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "WAN" : "LAN");
        wide ? UseWan() : UseLan();
        ChooseUsers();
        // The driver exists before the send so that any box it raises is recorded; none may
        // appear.
        ModalDriver driver;
        Send();
        EXPECT_TRUE(driver.boxes().empty());
        const QAbstractItemModel* model = List()->model();
        ASSERT_EQ(model->columnCount(), 4);
        EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString().toStdString(), "FName");
        ASSERT_EQ(model->rowCount(), 3);
        // Row 0, column 2 is the first user's FName.
        EXPECT_EQ(model->index(0, 2).data().toString().toStdString(), "张三");
        const std::string proc = Text("txtProc");
        // rfind at position 0 returning 0 means the text starts with this prefix.
        EXPECT_EQ(proc.rfind("Post Url:", 0), 0u) << proc;
        EXPECT_NE(proc.find("耗费时间:"), std::string::npos);
        // Whole seconds with up to three decimals, then 秒.
        EXPECT_TRUE(std::regex_match(Label("lbTime"), std::regex(R"(^\d+(\.\d{1,3})?秒$)"))) << Label("lbTime");
        EXPECT_EQ(Label("lbCounter"), "已发1次");
        // txtTime holds the same number without 秒 and with a line break; the substr drops 3 bytes,
        // the UTF-8 length of 秒.
        EXPECT_EQ(Text("txtTime"), Label("lbTime").substr(0, Label("lbTime").size() - 3) + "\n");
    }
}

TEST_F(MainWindowTest, TimerShowsTheRunningTimeAndTheFinalWholeSeconds) {
    UseLan();
    ChooseUsers();
    // The answer is held back 1.6 s, so the label ticks while the send runs.
    Fault(R"({"kind":"delay","ms":1600})");
    std::set<std::string> seenWhileSending;
    QTimer watch;
    // Every 50 ms while the diagnostics still read 正在发送..., the time label is recorded.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Text("txtProc") == "正在发送...") seenWhileSending.insert(Label("lbTime"));
    });
    watch.start(50);
    Send();
    std::string seen;
    for (const std::string& text : seenWhileSending) seen += text + " ";
    EXPECT_TRUE(seenWhileSending.count("1秒")) << "seen: " << seen;
    // After the send the label shows whole seconds: 2 for the 1.6 s delay.
    EXPECT_EQ(Label("lbTime"), "2秒");
    EXPECT_EQ(Text("txtTime"), "2\n");
}

TEST_F(MainWindowTest, RepeatCountsRoundsUntilClearedAndANewClickStartsAgain) {
    UseLan();
    ChooseUsers();
    auto* repeat = Find<QCheckBox>(window_, "chkRepeat");
    // While checked, the send starts another round after each one ends.
    repeat->setChecked(true);
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Unchecking at the third round stops the loop after it, so Send returns with three rounds
        // done.
        if (Label("lbCounter") == "已发3次") repeat->setChecked(false);
    });
    stopper.start(20);
    Send();
    EXPECT_EQ(Label("lbCounter"), "已发3次");
    const std::string times = Text("txtTime");
    // One line of time per round.
    EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), 3) << times;
    stopper.stop();
    // A new click starts the counter and the time list again from one.
    Send();
    EXPECT_EQ(Label("lbCounter"), "已发1次");
    const std::string again = Text("txtTime");
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 1) << again;
}

TEST_F(MainWindowTest, AFailedSendShowsTheLibrarysTextAndKeepsTheColumns) {
    UseLan();
    ChooseUsers();
    // A good send first fills the grid, so the failure can be seen to empty its rows but keep its
    // columns.
    Send();
    ASSERT_EQ(List()->model()->rowCount(), 3);
    Fault(R"({"kind":"firewall"})");
    ModalDriver driver;
    Send();
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes()[0].title.toStdString(), "提示信息");
    EXPECT_EQ(driver.boxes()[0].icon, QMessageBox::Warning);
    // The library's text comes through unchanged, CR LF included.
    EXPECT_EQ(driver.boxes()[0].text.toStdString(), "发送请求被防火墙拦截！\r\n");
    EXPECT_EQ(List()->model()->rowCount(), 0);
    EXPECT_EQ(List()->model()->columnCount(), 4);
    EXPECT_EQ(Text("txtProc").rfind("Post Url:", 0), 0u);
    EXPECT_EQ(Label("lbCounter"), "已发1次");
}

// The firewall's refusal comes back at once; the user then reads the box
// for over a second, which is not the send's time.
TEST_F(MainWindowTest, TheSendTimeStopsWhenTheFailureIsInNotWhenItsBoxCloses) {
    UseLan();
    ChooseUsers();
    Fault(R"({"kind":"firewall"})");
    QElapsedTimer shown;
    QTimer reader;
    // Polls every 20 ms for a modal box and keeps it open at least 1300 ms before pressing OK, so
    // a timer that ran until the box closed would show 1 second or more.
    QObject::connect(&reader, &QTimer::timeout, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (!shown.isValid()) shown.start();
        if (shown.elapsed() < 1300) return;
        // Invalidated so that another box would be timed from its own appearance.
        shown.invalidate();
        box->button(QMessageBox::Ok)->click();
    });
    reader.start(20);
    Send();
    EXPECT_TRUE(std::regex_match(Label("lbTime"), std::regex(R"(^0(\.\d{1,3})?秒$)"))) << Label("lbTime");
    EXPECT_EQ(Text("txtTime"), Label("lbTime").substr(0, Label("lbTime").size() - 3) + "\n");
}

TEST_F(MainWindowTest, AnUnreachableServerIsABoxNotACrash) {
    UseLan();
    {
        // A server started and destroyed at the end of this block leaves a port with nothing
        // listening.
        LocalServer closed;
        closed.Start();
        tallygate::WorkingSettings().APISvrPort = std::to_string(closed.port());
    }
    ChooseUsers();
    ModalDriver driver;
    Send();
    ASSERT_EQ(driver.boxes().size(), 1u);
    // The box carries the connection error's text.
    EXPECT_NE(driver.boxes()[0].text.toStdString().find("Couldn't connect"), std::string::npos)
        << driver.boxes()[0].text.toStdString();
    // The send button is usable again after the failure.
    EXPECT_TRUE(window_.findChild<QPushButton*>("cmdSendAllParas")->isEnabled());
}

// An answer of thousands of rows is one line of the diagnostic text; the
// text box shows its start, and the grid all of it.
TEST_F(MainWindowTest, ALongAnswerLineIsCutInTheDiagnosticsAndWhollyInTheGrid) {
    tallygate::Json rows = tallygate::Json::array();
    // 2000 rows of FID and FName, sent as one JSON string, so one diagnostic line is far over the
    // limit.
    for (int row = 0; row < 2000; ++row) rows.push_back({{"FID", row}, {"FName", "第" + std::to_string(row) + "行"}});
    SendAnsweredWith(rows.dump());
    EXPECT_EQ(List()->model()->rowCount(), 2000);
    const QStringList lines = Find<QPlainTextEdit>(window_, "txtProc")->toPlainText().split('\n');
    int cut = 0;
    for (const QString& line : lines) {
        // Each shown line may exceed the limit only by the cut notice, given 40 characters of
        // room.
        EXPECT_LE(line.size(), kLongestShownLine + 40) << line.left(80).toStdString();
        // The notice that follows a cut line.
        if (line.contains(QStringLiteral("……（此行共 "))) ++cut;
    }
    EXPECT_GE(cut, 1);
}

TEST(ShownCut, KeepsLinesUpToTheLimitAndCutsLongerOnesWithTheirLength) {
    const std::string limit(kLongestShownLine, 'a');
    const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    // Lengths count UTF-16 units: one over the limit is 16385; in the last case 16383 a's, the
    // emoji's two units and a b make 16386, and since the emoji would straddle the limit only the
    // 16383 before it are kept. CR LF becomes a plain line break.
    const struct {
        const char* what;
        std::string text;
        QString shown;
    } cases[] = {
        {"short lines, CR LF between", "a\r\nb", QStringLiteral("a\nb")},
        {"exactly the limit", limit, QString::fromStdString(limit)},
        {"one over", limit + "b\r\nnext",
         QString::fromStdString(limit) + QStringLiteral("……（此行共 16385 个字符，这里只显示前 16384 个）\nnext")},
        {"a character across the limit", std::string(kLongestShownLine - 1, 'a') + emoji + "b",
         QString::fromStdString(std::string(kLongestShownLine - 1, 'a')) +
             QStringLiteral("……（此行共 16386 个字符，这里只显示前 16383 个）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownCut(c.text), c.shown);
    }
}

TEST_F(MainWindowTest, AnObjectAnswerGivesAnEmptyListAndItsTextAfterTheDiagnostics) {
    // An object answer rather than an array of rows.
    SendAnsweredWith(R"({"text":"第一行\r\n第二行"})");
    // An object gives the grid neither columns nor rows.
    EXPECT_EQ(List()->model()->columnCount(), 0);
    EXPECT_EQ(List()->model()->rowCount(), 0);
    const std::string proc = Text("txtProc");
    // The text's CR LF shows as line breaks under its heading at the very end of the diagnostics.
    const std::string tail = "\n返回text如下：\n第一行\n第二行";
    ASSERT_GE(proc.size(), tail.size());
    EXPECT_EQ(proc.substr(proc.size() - tail.size()), tail) << proc;
}

TEST_F(MainWindowTest, HiddenPageAsksThePasswordOnlyToShowThePage) {
    UseLan();
    ShowMain(window_, false);
    auto* tabs = Find<QTabWidget>(window_, "SSTab1");
    auto* focus = Find<QPlainTextEdit>(window_, "txtProc");
    // With the focus in any control; a closed modal dialog leaves no window
    // active on the offscreen platform, so the window is made active first.
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QApplication::setActiveWindow(&window_);
        QTest::keyClick(focus, Qt::Key_F12, modifiers);
    };
    // Each handler types the password, then in a later callback presses OK and, if a wrong one
    // left the dialog open, Cancel.
    const auto login = [](const QString& password) {
        return [password](QWidget* dialog) {
            QTest::keyClicks(Find<QLineEdit>(*dialog, "txtPassword"), password);
            Later([dialog] {
                Find<QPushButton>(*dialog, "cmdOK")->click();
                if (dialog->isVisible()) Find<QPushButton>(*dialog, "cmdCancel")->click();
            });
        };
    };
    {
        SCOPED_TRACE("Ctrl+Shift+F12 does nothing");
        ModalDriver driver;
        driver.Handle("frmLogin", login("brostel$9071"));
        // With Shift also held, no dialog opens: after 100 ms the driver's handler has not run.
        press(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::qWait(100);
        EXPECT_FALSE(driver.Done());
        EXPECT_FALSE(tabs->isTabVisible(1));
    }
    // A wrong or an empty password closes the dialog and leaves the page hidden.
    for (const char* wrong : {"brostel$9072", ""}) {
        SCOPED_TRACE(wrong);
        ModalDriver driver;
        driver.Handle("frmLogin", login(wrong));
        press(Qt::ControlModifier);
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(tabs->isTabVisible(1));
    }
    {
        ModalDriver driver;
        driver.Handle("frmLogin", login("brostel$9071"));
        // The right password shows page 1 and switches to it.
        press(Qt::ControlModifier);
        EXPECT_TRUE(driver.Done());
        EXPECT_TRUE(tabs->isTabVisible(1));
        EXPECT_EQ(tabs->currentIndex(), 1);
    }
    {
        SCOPED_TRACE("hiding needs no password");
        ModalDriver driver;
        // With the page shown, the same key hides it; no handler is set and no box may appear.
        press(Qt::ControlModifier);
        EXPECT_FALSE(tabs->isTabVisible(1));
        EXPECT_TRUE(driver.boxes().empty());
    }
}

TEST_F(MainWindowTest, QueryPageRunsSqlAndReadsTheLibraryInformationWithIt) {
    UseLan();
    // The sample button fills the SQL box.
    Find<QPushButton>(window_, "cmdeg_1")->click();
    EXPECT_EQ(Text("txtSql"), "select * from t_user");
    Find<QPushButton>(window_, "cmdQuery")->click();
    EXPECT_EQ(List()->model()->rowCount(), 3);
    // The query's own columns, six, rather than the send's four.
    EXPECT_EQ(List()->model()->columnCount(), 6);
    EXPECT_NE(Text("txtProc").find("select * from t_user"), std::string::npos);

    const std::string procBefore = Text("txtProc");
    ModalDriver driver;
    // The SDK box must leave the diagnostics and the grid as the query left them.
    Find<QPushButton>(window_, "cmdGetSDKInfo")->click();
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes()[0].title.toStdString(), "SDK版本信息");
    EXPECT_EQ(driver.boxes()[0].icon, QMessageBox::NoIcon);
    EXPECT_NE(driver.boxes()[0].text.toStdString().find("tallysim"), std::string::npos);
    EXPECT_EQ(Text("txtProc"), procBefore);
    EXPECT_EQ(List()->model()->rowCount(), 3);
    // The query's SQL went along with the action.
    const std::string posted = tallygate::CSync().PostAndReturn();
    EXPECT_NE(posted.find("iGetDllInfo"), std::string::npos);
    EXPECT_NE(posted.find("select * from t_user"), std::string::npos);
}

TEST_F(MainWindowTest, ListEnlargesShowsTheDetailCardAndComesBackOnEscape) {
    UseLan();
    ChooseUsers();
    Send();
    ShowMain(window_, false);
    QTableView* list = List();
    // The list's normal place, in twips.
    const QRect normal(Twips(6390), Twips(7650), Twips(6855), Twips(2040));
    ASSERT_EQ(list->geometry(), normal);

    // A double-click enlarges the list to fill the client area.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    const QWidget* client = Find<QWidget>(window_, "client");
    EXPECT_EQ(list->geometry(), client->rect());
    EXPECT_NE(list->geometry().size(), normal.size());

    list->clearSelection();
    // With nothing selected, a double-click must open no detail card; this driver has no handler
    // for one.
    ModalDriver none;
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    list->clearSelection();

    // Double-clicking the selected second row opens the card with its four fields, one label and
    // text per column.
    list->selectRow(1);
    ModalDriver driver;
    std::vector<std::string> rows;
    driver.Handle("frmDetail", [&rows](QWidget* card) {
        // Reads rows from 1 until no further label exists.
        for (int k = 1; QLabel* label = card->findChild<QLabel*>(QString("Label1_%1").arg(k)); ++k) {
            rows.push_back(label->text().toStdString() + Find<QLineEdit>(*card, qPrintable(QString("Text1_%1").arg(k)))
                                                              ->text()
                                                              .toStdString());
        }
        card->close();
    });
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(rows, (std::vector<std::string>{"FUserID：2", "FNumber：U002", "FName：李四", "FDept：销售部"}));

    // Escape puts the list back in place and leaves the client area's size alone.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(list->geometry(), normal);
    EXPECT_EQ(client->size(), QSize(Twips(13320), Twips(9795)));
}

TEST_F(MainWindowTest, ClosingTheWindowDuringASlowSendEndsTheRepeat) {
    ShowMain(window_, false);
    UseLan();
    ChooseUsers();
    // As after a confirmed connection.
    Find<QTabWidget>(window_, "SSTab1")->setEnabled(true);
    Find<QCheckBox>(window_, "chkRepeat")->setChecked(true);
    // Each of five answers is held back 1.5 s; the window closes 300 ms into the first.
    Fault(R"({"kind":"delay","ms":1500,"count":5})");
    QTimer::singleShot(300, &window_, [this] { window_.close(); });
    ModalDriver driver;
    Send();
    EXPECT_FALSE(window_.isVisible());
    // Closing ends the repeat after the first round, with no box.
    EXPECT_EQ(Label("lbCounter"), "已发1次");
    EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(MainWindowTest, ThePagesAreEnabledOnlyAfterAConfirmedChannelDialog) {
    UseLan();
    ShowMain(window_, false);
    auto* tabs = Find<QTabWidget>(window_, "SSTab1");
    const auto pagesEnabled = [tabs](bool enabled) {
        for (int page = 0; page < tabs->count(); ++page) {
            SCOPED_TRACE(page);
            EXPECT_EQ(tabs->widget(page)->isEnabled(), enabled);
        }
    };
    {
        SCOPED_TRACE("first activation, cancelled");
        // The setup's first channel dialog was cancelled, so every page starts disabled.
        pagesEnabled(false);
    }
    // 连接 opens the channel dialog again; its answer decides.
    for (const bool confirm : {true, false, true}) {
        SCOPED_TRACE(confirm ? "连接, 确定" : "连接, 取消");
        ModalDriver driver;
        AnswerChannelDialog(driver, confirm);
        Find<QAction>(window_, "mnuConncet")->trigger();
        ASSERT_TRUE(driver.WaitUntilDone()) << "the channel dialog did not open";
        // Pages are checked only once no modal window remains.
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        pagesEnabled(confirm);
    }
}

}  // namespace
}  // namespace tallyprobe

namespace tallyprobe {
namespace {

// The first activation starts the real updater from the program folder.
class UpdaterStartTest : public ProbeTest {
protected:
    // Copies the real updater beside the program and writes its ini; the package URL is the
    // description URL plus .rar, and ShowTip=0.
    void WriteUpdater(const std::string& descriptionUrl) const {
        std::filesystem::copy_file(UPGRADER_PROGRAM, program_.path() / "Upgrader");
        std::ofstream(program_.path() / "Upgrader.ini")
            << "[Main]\nCaption=Tallyprobe\nProgramExeName=Tallyprobe\nUpgradeXmlUrl=" << descriptionUrl
            << "\nUpgradePkgUrl=" << descriptionUrl << ".rar\nShowTip=0\n";
    }
    // The updater's working copy and its folder are gone once its run ended.
    bool UpdaterDone() const {
        return !std::filesystem::exists(program_.path() / "Upgrader_tmp") &&
               !std::filesystem::exists(program_.path() / "temp");
    }
};

TEST_F(UpdaterStartTest, FirstActivationStartsTheUpdaterOnceBesideTheProgram) {
    LocalServer published;
    std::atomic<int> requests{0};
    // Each request is counted and answered 404, so no update is found.
    published.server().Get("/update.xml", [&requests](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.status = 404;
    });
    published.Start();
    WriteUpdater(published.Url("/update.xml"));
    frmMain window(ProgramFolder());
    ShowMain(window, false);
    // The first activation fetches the description once, then the updater's temporaries must
    // disappear.
    EXPECT_TRUE(WaitFor([&] { return requests == 1; }, 20000));
    EXPECT_TRUE(WaitFor([&] { return UpdaterDone(); }, 20000));

    // Later activations do nothing of the sort.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QApplication::setActiveWindow(&window);
    QTest::qWait(1500);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(UpdaterStartTest, AMissingUpdaterCostsOneLineAndOneOnThePathIsNeverStarted) {
    tallygate::test::TempDir path;
    const auto marker = path.path() / "started";
    // A fake updater that only touches a marker when run.
    std::ofstream(path.path() / "Upgrader") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    std::filesystem::permissions(path.path() / "Upgrader", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (path.path().string() + ":" + oldPath).c_str(), 1);
    ::chdir(path.path().c_str());

    testing::internal::CaptureStderr();
    frmMain window(ProgramFolder());
    ShowMain(window, false);
    QTest::qWait(500);
    const std::string errors = testing::internal::GetCapturedStderr();
    // No updater was written to the program folder, so starting it fails with one line naming the
    // program folder's path.
    const std::string line = "Tallyprobe: the updater " + (program_.path() / "Upgrader").string() + " could not be started\n";
    const std::size_t first = errors.find(line);
    EXPECT_NE(first, std::string::npos) << errors;
    // That line must be the only one from the program.
    EXPECT_EQ(errors.find("Tallyprobe:", first + 1), std::string::npos) << errors;
    // The fake updater must never have run.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A tool installed where the package manager keeps it leaves updating to the
// package manager: one line says so, and its updater is not started.
TEST_F(UpdaterStartTest, AnUpdaterInAFolderThatIsNotTheUsersIsNeverStarted) {
    tallygate::test::TempDir elsewhere;
    const auto marker = elsewhere.path() / "started";
    // This time an executable updater sits in the program folder, with its marker elsewhere.
    std::ofstream(program_.path() / "Upgrader") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    std::filesystem::permissions(program_.path() / "Upgrader", std::filesystem::perms::all);
    // While it lives, the program folder counts as not the user's.
    const tallygate::test::ForeignFolder packaged(program_.path());

    testing::internal::CaptureStderr();
    frmMain window(ProgramFolder());
    ShowMain(window, false);
    QTest::qWait(500);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string line =
        "Tallyprobe: " + program_.path().string() + " is updated by the package manager; the updater is not started\n";
    const std::size_t first = errors.find(line);
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find("Tallyprobe:", first + 1), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace tallyprobe
