// The workbench page 历史 in the real main window, against the real tallysim:
// the calls made with the window's own buttons are kept in the test's data
// folder, listed, searched and put back into their editors.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "CallHistory.h"
#include "LocalServer.h"
#include "LockHolder.h"
#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "Sqlite.h"
#include "ThreadContext.h"
#include "frmMain.h"

namespace tallyprobe {
namespace {

namespace fs = std::filesystem;
using tallygate::test::Lf;
using tallygate::test::LocalServer;
using tallygate::test::ModalDriver;

class HistoryPageTest : public ProbeTest {
protected:
    HistoryPageTest() : ProbeTest(kUsersSample) {}

    // Made at first use, so a test can prepare the data folder first.
    frmMain& Window() {
        if (!window_) window_ = std::make_unique<frmMain>(ProgramFolder());
        return *window_;
    }
    template <typename W>
    W* Control(const char* name) {
        return Find<W>(Window(), name);
    }
    void ChooseUsers() { Control<QAction>("mnuEg_1")->trigger(); }
    // A send that may fail: its message box is answered.
    std::vector<ModalDriver::Box> Send() {
        ModalDriver driver;
        Control<QPushButton>("cmdSendAllParas")->click();
        return driver.boxes();
    }
    std::string Text(const char* name) { return Lf(Control<QPlainTextEdit>(name)->toPlainText()).toStdString(); }

    QTableWidget* List() { return Control<QTableWidget>("lstHistory"); }
    // The writer has put that many calls in the file and the list shows them.
    bool Listed(int rows) {
        return WaitFor([&] { return List()->rowCount() == rows; });
    }
    QLabel* Problem() { return Control<QLabel>("lblHistoryProblem"); }
    // Waits for the page to say so.
    bool Says(const std::string& part) {
        return WaitFor([&] { return !Problem()->isHidden() && Contains(Problem()->text().toStdString(), part); });
    }
    std::vector<std::string> Row(int row) {
        std::vector<std::string> cells;
        for (int column = 0; column < List()->columnCount(); ++column) {
            cells.push_back(List()->item(row, column)->text().toStdString());
        }
        return cells;
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> cells;
        for (int row = 0; row < List()->rowCount(); ++row) cells.push_back(List()->item(row, column)->text().toStdString());
        return cells;
    }
    std::string Detail(int row) {
        List()->selectRow(row);
        return Text("txtHistoryDetail");
    }
    // Types text and waits for the search to be over.
    void Search(const char* text) {
        Type(text);
        EXPECT_TRUE(Searched());
    }
    void Type(const char* text) { Control<QLineEdit>("txtHistorySearch")->setText(QString::fromUtf8(text)); }
    bool Searched() {
        return WaitFor([&] { return Control<QLabel>("lblHistorySearching")->isHidden(); });
    }
    void LoadRow(int row) {
        List()->selectRow(row);
        Control<QPushButton>("cmdHistoryLoad")->click();
    }
    // What the file holds, read apart from the window.
    static std::vector<CallRecord> Kept() {
        CallHistory history(CallHistory::DefaultPath());
        std::vector<CallRecord> calls;
        if (!WaitFor([&] { return history.State().ready; })) return calls;
        for (const CallRecord& listed : history.Find("").value_or(std::vector<CallRecord>{})) {
            calls.push_back(*history.Get(listed.id));
        }
        return calls;
    }
    static bool Contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    std::unique_ptr<frmMain> window_;
};

constexpr int kTime = 0, kChannel = 1, kAction = 2, kOk = 3, kMs = 4, kError = 5;

// A call of an earlier run, put in the file before the window opens.
CallRecord Earlier(std::string action, std::string input = "") {
    CallRecord call;
    call.action = std::move(action);
    call.input = std::move(input);
    return call;
}

TEST_F(HistoryPageTest, ASuccessfulAndAFailedSendAreKeptNewestFirstWithTheirErrorText) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "WAN" : "LAN");
        wide ? UseWan() : UseLan();
        const std::string channel = wide ? "广域网" : "局域网";
        ChooseUsers();
        EXPECT_TRUE(Send().empty());
        Fault(R"({"kind":"firewall"})");
        EXPECT_EQ(Send().size(), 1u);

        ASSERT_TRUE(Listed(wide ? 4 : 2));
        const std::vector<std::string> failed = Row(0);
        const std::vector<std::string> sent = Row(1);
        EXPECT_TRUE(std::regex_match(failed[kTime], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << failed[kTime];
        EXPECT_EQ(failed[kChannel], channel);
        EXPECT_EQ(failed[kAction], "GetData");
        EXPECT_EQ(failed[kOk], "否");
        EXPECT_TRUE(std::regex_match(failed[kMs], std::regex(R"(\d+(\.\d{1,3})?秒)"))) << failed[kMs];
        EXPECT_EQ(failed[kError], "发送请求被防火墙拦截！");
        EXPECT_EQ(sent[kChannel], channel);
        EXPECT_EQ(sent[kAction], "GetData");
        EXPECT_EQ(sent[kOk], "是");
        EXPECT_EQ(sent[kError], "");

        const std::string good = Detail(1);
        EXPECT_EQ(good.rfind("请求（原样发送）：\nhttp://127.0.0.1:" + Port(), 0), 0u) << good;
        EXPECT_TRUE(Contains(good, "\nPOST ")) << good;
        EXPECT_TRUE(std::regex_search(good, std::regex("&custdata=\\{", std::regex::icase))) << good;
        EXPECT_TRUE(Contains(good, "\n\n答复：\nHTTP/1.1 200")) << good;
        EXPECT_TRUE(Contains(good, "张三")) << good;
        // Secrets never go out, so the request as sent holds none.
        EXPECT_FALSE(Contains(good, "demo-secret"));
        EXPECT_FALSE(Contains(good, "demo-token"));
        const std::string bad = Detail(0);
        EXPECT_EQ(bad.rfind("错误：发送请求被防火墙拦截！\n\n请求（原样发送）：", 0), 0u) << bad;
    }
    EXPECT_EQ(List()->rowCount(), 4);
    const std::vector<CallRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].channel, tallygate::eWAN);
    EXPECT_EQ(kept[3].channel, tallygate::eLAN);
    EXPECT_EQ(kept[0].error, "发送请求被防火墙拦截！");

    // In the test's own data folder, readable by its owner only.
    const fs::path file = data_.path() / "tallygate" / "probe-history.sqlite";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HistoryPageTest, ACallTheLibraryRaisesIsKeptWithItsReason) {
    UseLan();
    tallygate::WorkingSettings().APISvrPort = "no-port";
    ChooseUsers();
    const std::vector<ModalDriver::Box> boxes = Send();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(Listed(1));
    EXPECT_EQ(Row(0)[kOk], "否");
    EXPECT_TRUE(Contains(Row(0)[kError], "malformed URL")) << Row(0)[kError];
    EXPECT_TRUE(Contains(Detail(0), "（这次调用没有发出请求）")) << Detail(0);
}

TEST_F(HistoryPageTest, SearchFindsCallsByActionAndByError) {
    UseLan();
    ChooseUsers();
    Send();
    Fault(R"({"kind":"firewall"})");
    Send();
    {
        ModalDriver driver;
        Control<QPushButton>("cmdGetSDKInfo")->click();
    }
    ASSERT_TRUE(Listed(3));
    ASSERT_EQ(Column(kAction), (std::vector<std::string>{"iGetDllInfo", "GetData", "GetData"}));

    Search("getdll");
    EXPECT_EQ(Column(kAction), std::vector<std::string>{"iGetDllInfo"});
    Search("防火墙");
    EXPECT_EQ(Column(kError), std::vector<std::string>{"发送请求被防火墙拦截！"});
    Search("no call has this");
    EXPECT_EQ(List()->rowCount(), 0);
    EXPECT_EQ(Text("txtHistoryDetail"), "");
    // A call made while a search is typed shows when it matches.
    Search("张三");
    const int before = List()->rowCount();
    Send();
    EXPECT_TRUE(Listed(before + 1));
    Search("");
    EXPECT_EQ(List()->rowCount(), 4);
}

TEST_F(HistoryPageTest, ACallLoadedIntoItsEditorIsSentAgain) {
    UseLan();
    ChooseUsers();
    const std::string query = Text("txtParas");
    Send();
    ASSERT_TRUE(Listed(1));
    Control<QPlainTextEdit>("txtParas")->setPlainText("something else");
    Control<QTabWidget>("SSTab1")->setCurrentIndex(1);
    LoadRow(0);
    EXPECT_EQ(Text("txtParas"), query);
    EXPECT_EQ(Control<QTabWidget>("SSTab1")->currentIndex(), 0);
    EXPECT_TRUE(Send().empty());
    EXPECT_EQ(Control<QTableView>("LV")->model()->rowCount(), 3);
    ASSERT_TRUE(Listed(2));
    const std::vector<CallRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].input, kept[1].input);
    EXPECT_EQ(kept[0].action, "GetData");
    EXPECT_TRUE(kept[0].ok);
    EXPECT_EQ(kept[0].wire.requestBody, kept[1].wire.requestBody);

    SCOPED_TRACE("SDK信息 goes back to the query-string editor");
    Control<QPlainTextEdit>("txtParas")->clear();
    {
        ModalDriver driver;
        Control<QPushButton>("cmdGetSDKInfo")->click();
    }
    ASSERT_TRUE(Listed(3));
    LoadRow(0);
    EXPECT_TRUE(Contains(Text("txtParas"), "iGetDllInfo")) << Text("txtParas");
    EXPECT_EQ(Text("txtParas"), Kept()[0].input);
}

TEST_F(HistoryPageTest, AQueryGoesBackOnlyToAnOpenQueryPage) {
    UseLan();
    Control<QPushButton>("cmdeg_1")->click();
    Control<QPushButton>("cmdQuery")->click();
    ASSERT_TRUE(Listed(1));
    auto* sql = Control<QPlainTextEdit>("txtSql");
    sql->clear();
    auto* tabs = Control<QTabWidget>("SSTab1");
    {
        SCOPED_TRACE("the query page is hidden");
        ModalDriver driver;
        LoadRow(0);
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes()[0].title.toStdString(), "提示信息");
        EXPECT_EQ(driver.boxes()[0].text.toStdString(), "发送查询页尚未打开，请先打开该页，再载入这次查询。");
        EXPECT_EQ(sql->toPlainText(), "");
        EXPECT_FALSE(tabs->isTabVisible(1));
    }
    // As after the password.
    tabs->setTabVisible(1, true);
    ModalDriver none;
    LoadRow(0);
    EXPECT_TRUE(none.boxes().empty());
    EXPECT_EQ(sql->toPlainText().toStdString(), "select * from t_user");
    EXPECT_EQ(tabs->currentIndex(), 1);
    Control<QPushButton>("cmdQuery")->click();
    EXPECT_EQ(Control<QTableView>("LV")->model()->rowCount(), 3);
    ASSERT_TRUE(Listed(2));
    EXPECT_EQ(Kept()[0].input, "select * from t_user");
}

TEST_F(HistoryPageTest, AnAnswerOverAMegabyteIsKeptCutAndMarked) {
    // The limit falls after the first byte of the second 中 (three bytes).
    const std::string answer = std::string(CallHistory::kPartLimit - 4, 'a') + "中中中" + std::string(1000, 'b');
    LocalServer router;
    router.server().Post("/Webapi/Router", [&answer](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer, "text/plain; charset=utf-8");
    });
    router.Start();
    UseLan();
    tallygate::WorkingSettings().APISvrPort = std::to_string(router.port());
    ChooseUsers();
    Send();
    ASSERT_TRUE(Listed(1));
    const std::string detail = Detail(0);
    const std::string mark = "\n（答复超过1 MB，已截断）";
    ASSERT_GT(detail.size(), mark.size());
    EXPECT_EQ(detail.substr(detail.size() - mark.size()), mark);
    const std::vector<CallRecord> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].answerCut);
    EXPECT_EQ(kept[0].wire.responseBody.size(), CallHistory::kPartLimit - 1);
    EXPECT_TRUE(kept[0].wire.responseBody == answer.substr(0, CallHistory::kPartLimit - 1));
}

TEST_F(HistoryPageTest, AHistoryThatCannotBeWrittenNeverStopsASendAndThePageSaysWhy) {
    // The history's folder is taken by a file.
    const fs::path blocker = data_.path() / "tallygate";
    std::ofstream(blocker) << "not a folder";
    EXPECT_TRUE(Says("历史记录无法保存："));
    UseLan();
    ChooseUsers();
    EXPECT_TRUE(Send().empty());
    EXPECT_EQ(Control<QTableView>("LV")->model()->rowCount(), 3);
    EXPECT_EQ(Control<QLabel>("lbCounter")->text().toStdString(), "已发1次");
    EXPECT_TRUE(Says("1 次调用没有保存。"));
    EXPECT_EQ(List()->rowCount(), 0);
    const std::string why = Problem()->text().toStdString();
    EXPECT_TRUE(Contains(why, "历史记录无法保存：")) << why;
    EXPECT_TRUE(Contains(why, blocker.string())) << why;
    EXPECT_TRUE(Contains(why, "Not a directory")) << why;

    fs::remove(blocker);
    EXPECT_TRUE(Send().empty());
    EXPECT_TRUE(Listed(1));
    EXPECT_TRUE(WaitFor([&] { return Problem()->isHidden(); })) << Problem()->text().toStdString();
}

TEST_F(HistoryPageTest, ALinkInPlaceOfTheHistoryIsNamedAsOne) {
    const fs::path file = data_.path() / "tallygate" / "probe-history.sqlite";
    fs::create_directories(file.parent_path());
    const fs::path target = data_.path() / "elsewhere.db";
    std::ofstream(target) << "";
    fs::create_symlink(target, file);
    UseLan();
    ChooseUsers();
    EXPECT_TRUE(Send().empty());
    EXPECT_TRUE(Says("1 次调用没有保存。"));
    const std::string why = Problem()->text().toStdString();
    EXPECT_TRUE(Contains(why, "历史记录无法保存：" + file.string() + " 是一个符号链接。")) << why;
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(HistoryPageTest, ADamagedHistoryIsMovedAsideAndThePageSaysWhere) {
    const fs::path file = data_.path() / "tallygate" / "probe-history.sqlite";
    {
        CallHistory history(file);
        for (int n = 0; n < 20; ++n) history.Add(Earlier("old", std::string(3000, 'i')));
    }
    fs::resize_file(file, 5000);
    EXPECT_TRUE(Says("历史记录文件已损坏，已移到 " + (file.parent_path() / "probe-history_damaged.sqlite").string()));
    UseLan();
    ChooseUsers();
    EXPECT_TRUE(Send().empty());
    ASSERT_TRUE(Listed(1));
    EXPECT_EQ(Row(0)[kAction], "GetData");
}

// The window never waits for the history: the call is answered and shown
// while another program holds the file, and listed once the file is free.
// An exclusive lock is only had while no one else has the file open, so it
// is taken before the window opens the history.
TEST_F(HistoryPageTest, ACallMadeWhileAnotherProgramHoldsTheHistoryIsListedWhenItIsFree) {
    const fs::path file = data_.path() / "tallygate" / "probe-history.sqlite";
    CallHistory(file).Add(Earlier("earlier"));
    LockHolder holder(file, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT COUNT(*) FROM calls;");
    ASSERT_TRUE(holder.Held());
    EXPECT_TRUE(Says("历史记录文件正被其他程序占用，空闲后再读写。"));
    UseLan();
    ChooseUsers();
    EXPECT_TRUE(Send().empty());
    EXPECT_EQ(Control<QLabel>("lbCounter")->text().toStdString(), "已发1次");
    EXPECT_EQ(Control<QTableView>("LV")->model()->rowCount(), 3);
    EXPECT_TRUE(Says("历史记录文件正被其他程序占用：1 次调用暂存在内存中，文件空闲后写入。"));
    EXPECT_EQ(List()->rowCount(), 0);

    holder.Release();
    ASSERT_TRUE(Listed(2));
    EXPECT_EQ(Column(kAction), (std::vector<std::string>{"GetData", "earlier"}));
    EXPECT_TRUE(WaitFor([&] { return Problem()->isHidden(); })) << Problem()->text().toStdString();
}

// A cut input cannot be sent again as it was: it is not loaded.
TEST_F(HistoryPageTest, ACallWhoseInputWasCutIsShownButNotLoaded) {
    {
        CallHistory history(CallHistory::DefaultPath());
        CallRecord push = Earlier("PushData", std::string(CallHistory::kPartLimit + 1, 'x'));
        push.reachedWire = true;
        push.wire.url = "http://127.0.0.1:9/";
        push.wire.requestBody = std::string(CallHistory::kPartLimit + 1, 'y');
        history.Add(push);
    }
    ASSERT_TRUE(Listed(1));
    const std::string detail = Detail(0);
    EXPECT_TRUE(Contains(detail, "（请求正文超过1 MB，已截断）\n\n答复：")) << detail.substr(detail.size() - 200);
    EXPECT_TRUE(Contains(detail, "（输入超过1 MB，已截断，不能载入编辑器）")) << detail.substr(detail.size() - 200);
    EXPECT_FALSE(Control<QPushButton>("cmdHistoryLoad")->isEnabled());
    Control<QPlainTextEdit>("txtParas")->setPlainText("mine");
    Control<QPushButton>("cmdHistoryLoad")->click();
    EXPECT_EQ(Text("txtParas"), "mine");
}

// The chosen call stays chosen, its exchange shown, through every search
// that still lists it; a search that does not list it lets it go.
TEST_F(HistoryPageTest, TheChosenCallStaysChosenWhileASearchListsIt) {
    {
        CallHistory history(CallHistory::DefaultPath());
        for (const char* action : {"alpha", "beta", "gamma"}) history.Add(Earlier(action, std::string(action) + " input"));
    }
    ASSERT_TRUE(Listed(3));
    ASSERT_EQ(Column(kAction), (std::vector<std::string>{"gamma", "beta", "alpha"}));
    List()->selectRow(1);
    const std::string detail = Text("txtHistoryDetail");
    ASSERT_NE(detail, "");
    struct Case {
        const char* text;
        std::vector<std::string> listed;
        const char* selected;  // nullptr: none
    };
    for (const Case& c : {Case{"a", {"gamma", "beta", "alpha"}, "beta"}, Case{"bet", {"beta"}, "beta"},
                          Case{"ta", {"beta"}, "beta"}, Case{"alp", {"alpha"}, nullptr},
                          Case{"", {"gamma", "beta", "alpha"}, nullptr}}) {
        SCOPED_TRACE(c.text);
        Search(c.text);
        EXPECT_EQ(Column(kAction), c.listed);
        const QList<QTableWidgetItem*> selected = List()->selectedItems();
        EXPECT_EQ(selected.isEmpty() ? "" : List()->item(selected.front()->row(), kAction)->text().toStdString(),
                  c.selected ? c.selected : "");
        EXPECT_EQ(Text("txtHistoryDetail"), c.selected ? detail : "");
    }
}

// Typing a search never holds up the window. A text of two letters is
// looked for in every call, here 80 answers of a megabyte of "x" that
// nearly match at every byte; the window handles its events all the while,
// and once typing is done the list holds the latest text's calls only,
// however late an older search would have ended.
TEST_F(HistoryPageTest, TypingASearchNeverHoldsUpTheWindow) {
    const fs::path file = CallHistory::DefaultPath();
    {
        CallHistory history(file);
        history.Add(Earlier("xyw-small"));
    }
    {
        tallygate::Database db(file, SQLITE_OPEN_READWRITE);
        db.Execute(
            "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 80)"
            " INSERT INTO calls (at_ms, kind, channel, action, ok, ms, error, reached_wire, cut, input, url,"
            " request_head, request_body, response_head, response_body, status, failure)"
            " SELECT 0, 0, 1, 'big' || k, 1, 5, '', 1, 0, '', '', '', '', '', printf('%.*c', 1000000, 'x'), 200, ''"
            " FROM n");
    }
    ASSERT_TRUE(Listed(81));

    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    ticker.start();
    for (const char* text : {"x", "xy", "xyw"}) {
        Type(text);
        WaitFor([] { return false; }, 40);
    }
    EXPECT_TRUE(Searched());
    // Long enough for the search of "xy" to have ended, were it not stopped.
    WaitFor([] { return false; }, 1500);
    ticker.stop();
    EXPECT_LT(longest, 250) << "ms between two ticks of the window's timer";
    EXPECT_EQ(Column(kAction), std::vector<std::string>{"xyw-small"});
}

}  // namespace
}  // namespace tallyprobe
