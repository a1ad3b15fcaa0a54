// The tool's windows for the screenshots, filled from the throw-away
// simulator. The main window gets a program folder of its own (the samples,
// no updater), so nothing beside the screenshot program is started.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <httplib.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "HistoryPage.h"
#include "Screens.h"
#include "Settings.h"
#include "TempDir.h"
#include "ThreadContext.h"
#include "ToolContext.h"
#include "Workbench.h"
#include "frmDetail.h"
#include "frmGetServerUrl.h"
#include "frmLogin.h"
#include "frmMain.h"
#include "frmParas.h"

namespace tallygate::screens {

namespace {

using tallyprobe::frmMain;

template <typename T>
T* Child(const QObject* window, const char* name) {
    T* child = window->findChild<T*>(name);
    if (!child) throw std::runtime_error(std::string("no control named ") + name);
    return child;
}

// Runs work on the next modal window with that name once it is up.
void OnModal(const QString& name, std::function<void(QWidget*)> work) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, name, work] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != name || !modal->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        work(modal);
    });
    poll->start(50);
}

// The samples beside the screenshot program, in a folder without updater.
std::filesystem::path ProgramFolder(const test::TempDir& folder) {
    const std::filesystem::path samples = QApplication::applicationDirPath().toStdString() + "/eg";
    std::filesystem::create_directories(folder.path() / "eg");
    if (std::filesystem::exists(samples)) {
        std::filesystem::copy(samples, folder.path() / "eg", std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    return folder.path();
}

// The first activation opens the channel dialog: confirmed on the local
// channel with the demo account set.
void ConfirmLan(QWidget* dialog) {
    QTest::keyClick(Child<QLineEdit>(dialog, "txtAPISvrPort"), Qt::Key_Return);
    auto* accounts = Child<QComboBox>(dialog, "cboAcctName_1");
    accounts->setCurrentIndex(1);
    emit accounts->activated(1);
    Settle();
    Child<QPushButton>(dialog, "cmdOK")->click();
}

// The main window as a user opens it: its channel dialog confirmed.
void ShowConfirmed(frmMain& window) {
    OnModal("frmSelChannel", ConfirmLan);
    window.show();
    window.activateWindow();
    Settle(1500);
}

// The users' sample put into the query-string editor, as a click on its
// entry does.
void ChooseUsers(frmMain& window) {
    for (QAction* entry : window.findChildren<QAction*>()) {
        if (entry->data().toString() == "QueryUsers") entry->trigger();
    }
}

// The users' sample sent from the query-string page.
void SendUsers(frmMain& window) {
    ChooseUsers(window);
    Child<QPushButton>(&window, "cmdSendAllParas")->click();
    Settle();
}

void MainWindow(const Save& save) {
    WriteSetting("Channel", "1");
    const test::TempDir folder;
    frmMain window(QString::fromStdString(ProgramFolder(folder).string()));
    ShowConfirmed(window);
    SendUsers(window);
    save(&window, "frmMain");

    auto* list = Child<QTableView>(&window, "LV");
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    Settle(500);
    save(&window, "frmMain_enlarged");
    list->selectRow(1);
    OnModal("frmDetail", [save](QWidget* card) {
        Settle();
        save(card, "frmDetail");
        card->close();
    });
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QTest::keyClick(list, Qt::Key_Escape);

    Child<QPushButton>(&window, "cmdGuid")->click();
    Settle();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "frmParas" && top->isVisible()) {
            save(top, "frmParas");
            top->close();
        }
    }
    Settle();
}

// The workbench's export page, empty and then on the users' answer with a
// cell chosen, and the grid's right-click menu over the grid (taken from the
// screen, where the menu is a window of its own).
void WorkbenchExport(const Save& save) {
    WriteSetting("Channel", "1");
    const test::TempDir folder;
    frmMain window(QString::fromStdString(ProgramFolder(folder).string()));
    ShowConfirmed(window);
    auto* workbench = Child<QWidget>(&window, "Workbench");
    Child<QAction>(&window, "mnuWorkbench")->trigger();
    auto* pages = Child<QTabWidget>(workbench, "WorkbenchPages");
    pages->setCurrentWidget(Child<QWidget>(workbench, "ExportPage"));
    workbench->resize(480, 360);
    Settle();
    save(workbench, "Workbench_export_empty");

    SendUsers(window);
    auto* list = Child<QTableView>(&window, "LV");
    list->setCurrentIndex(list->model()->index(1, 2));
    Settle();
    save(workbench, "Workbench_export");

    const QPoint at = list->visualRect(list->model()->index(1, 2)).center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &request);
    Settle(500);
    QWidget* menu = QApplication::activePopupWidget();
    if (!menu) throw std::runtime_error("the grid's menu did not open");
    const QRect area = QRect(list->mapToGlobal(QPoint(0, 0)), list->size()).united(menu->geometry());
    QLabel shot;
    shot.setPixmap(menu->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()));
    shot.resize(area.size());
    save(&shot, "frmMain_gridMenu");
    menu->close();
}

// Arms a fault of the simulator the settings point at.
void ArmFault(const std::string& fault) {
    httplib::Client sim("127.0.0.1", std::stoi(ReadSetting("APISvrPort")));
    const auto answer = sim.Post("/_sim/fault", fault, "application/json");
    if (!answer || answer->status != 200) throw std::runtime_error("tallysim refused the fault " + fault);
}

// A run of 重复发送 whose sends the simulator slows down by different
// amounts, one of them refused, seen on the workbench page 重复统计.
void RepeatStatistics(const Save& save) {
    constexpr int kSends = 8;
    int sent = 0;
    WriteSetting("Channel", "1");
    const test::TempDir folder;
    frmMain window(QString::fromStdString(ProgramFolder(folder).string()));
    ShowConfirmed(window);
    ChooseUsers(window);
    for (const char* fault : {R"({"kind":"delay","ms":300,"count":2})", R"({"kind":"firewall"})",
                              R"({"kind":"delay","ms":900})", R"({"kind":"delay","ms":150,"count":2})",
                              R"({"kind":"delay","ms":600})"}) {
        ArmFault(fault);
    }
    auto* repeat = Child<QCheckBox>(&window, "chkRepeat");
    Child<tallyprobe::Workbench>(&window, "Workbench")->OnCall([&sent, repeat](const tallyprobe::CallRecord&) {
        if (++sent == kSends) repeat->setChecked(false);
    });
    // The refused send's box is answered as a user would.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    boxes.start(100);
    repeat->setChecked(true);
    Child<QPushButton>(&window, "cmdSendAllParas")->click();
    boxes.stop();
    Child<QAction>(&window, "mnuWorkbench")->trigger();
    auto* workbench = Child<tallyprobe::Workbench>(&window, "Workbench");
    Child<QTabWidget>(workbench, "WorkbenchPages")->setCurrentWidget(Child<QWidget>(workbench, "RepeatStatsPage"));
    Settle(500);
    save(workbench, "RepeatStats");
}

// Closes the next message box once it is up (a refused send's warning, the
// library's information).
void CloseNextBox() {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        box->close();
    });
    poll->start(50);
}

// The workbench's history after a few real calls: two sends (the second
// refused by the simulator's firewall fault) and the library's information,
// the refused send selected.
void History(const Save& save) {
    WriteSetting("Channel", "1");
    const test::TempDir folder;
    frmMain window(QString::fromStdString(ProgramFolder(folder).string()));
    ShowConfirmed(window);
    SendUsers(window);
    ArmFault(R"({"kind":"firewall"})");
    CloseNextBox();
    Child<QPushButton>(&window, "cmdSendAllParas")->click();
    Settle();
    CloseNextBox();
    Child<QPushButton>(&window, "cmdGetSDKInfo")->click();
    Settle();

    Child<QAction>(&window, "mnuWorkbench")->trigger();
    auto* workbench = Child<QWidget>(&window, "Workbench");
    Child<QTabWidget>(workbench, "WorkbenchPages")->setCurrentWidget(Child<QWidget>(workbench, "HistoryPage"));
    workbench->resize(900, 620);
    Child<QTableWidget>(workbench, "lstHistory")->selectRow(1);
    Settle(500);
    save(workbench, "HistoryPage");
    // A search through the index: only the calls that hold the text, the
    // chosen one still chosen.
    Child<QLineEdit>(workbench, "txtHistorySearch")->setText(QStringLiteral("user"));
    Settle(500);
    save(workbench, "HistoryPage_search");
}

// The history page when its file cannot be made: a file sits where its
// folder belongs.
void HistoryProblem(const Save& save) {
    const test::TempDir data;
    std::ofstream(data.path() / "tallygate") << "not a folder";
    tallyprobe::Workbench workbench(nullptr);
    workbench.AddPage(new tallyprobe::HistoryPage(workbench, {}, data.path() / "tallygate" / "probe-history.sqlite"),
                      QStringLiteral("历史"));
    workbench.resize(900, 400);
    workbench.show();
    Settle();
    save(&workbench, "HistoryPage_problem");
}

void DetailScrolling(const Save& save) {
    tallyprobe::frmDetail card(nullptr);
    for (int n = 1; n <= 30; ++n) card.Add(QString("第%1列").arg(n), QString("值 %1：会计科目 %2").arg(n).arg(1000 + n));
    card.show();
    Settle();
    save(&card, "frmDetail_scroll");
}

// The simulator's demo client on the wide-area channel.
void UseDemoWan() {
    EnsureStarted();
    CData& working = WorkingSettings();
    working.Channel = eWAN;
    working.eid = "100001";
    working.client_id = "demo-client";
    working.client_secret = "demo-secret";
    working.auth_token = "demo-token";
    working.netid = "net-demo-01";
    working.SSHServerIP = "127.0.0.1:" + working.APISvrPort;
    working.AccountDB = "RURIRA_Verova";
}

void ServerUrl(const Save& save) {
    UseDemoWan();
    auto tools = std::make_shared<tallyprobe::ToolContext>(QString());
    tools->gSync().ResetParas();
    tallyprobe::Workbench workbench(nullptr);
    tallyprobe::frmGetServerUrl probe(tools, workbench, nullptr);
    probe.show();
    Child<QPushButton>(&probe, "cmdSend")->click();
    Settle();
    save(&probe, "frmGetServerUrl");
}

QWidget* ShowWorkbenchPage(frmMain& window, const QString& page) {
    auto* workbench = Child<QWidget>(&window, "Workbench");
    auto* pages = Child<QTabWidget>(workbench, "WorkbenchPages");
    pages->setCurrentWidget(Child<QWidget>(workbench, page.toUtf8().constData()));
    workbench->show();
    workbench->resize(780, 760);
    Settle();
    return workbench;
}

// The request of a local query as it went out; then a wide-area call signed
// with a wrong secret in the settings: its signed form, and its signature
// checked against the registered secret.
void WorkbenchWire(const Save& save) {
    WriteSetting("Channel", "1");
    const test::TempDir folder;
    frmMain window(QString::fromStdString(ProgramFolder(folder).string()));
    ShowConfirmed(window);
    SendUsers(window);
    save(ShowWorkbenchPage(window, "WirePage"), "Workbench_wire");

    UseDemoWan();
    CData& working = WorkingSettings();
    working.client_secret = "a-wrong-secret";
    // The refusal's message box has no name of its own.
    OnModal(QString(), [](QWidget* box) { static_cast<QDialog*>(box)->accept(); });
    SendUsers(window);
    save(ShowWorkbenchPage(window, "WirePage"), "Workbench_wire_wan");
    auto* workbench = ShowWorkbenchPage(window, "SignaturePage");
    Child<QLineEdit>(workbench, "txtCheckSecret")->setText("demo-secret");
    Settle();
    save(workbench, "Workbench_signature");
    working.client_secret = "demo-secret";
}

// The users' sample sent twice on the wide-area channel: the second send
// goes out signed afresh, and the send page says so.
void Resigned(const Save& save) {
    WriteSetting("Channel", "1");
    const test::TempDir folder;
    frmMain window(QString::fromStdString(ProgramFolder(folder).string()));
    ShowConfirmed(window);
    UseDemoWan();
    SendUsers(window);
    Child<QPushButton>(&window, "cmdSendAllParas")->click();
    Settle();
    save(&window, "frmMain_resigned");
}

void Login(const Save& save) {
    tallyprobe::frmLogin login(nullptr);
    login.show();
    Child<QLineEdit>(&login, "txtPassword")->setText("secret");
    Settle();
    save(&login, "frmLogin");
}

// The whole screen, as a person sees it.
void SaveScreen(const QWidget& window, const Save& save, const QString& name) {
    QLabel shot;
    shot.setPixmap(window.screen()->grabWindow(0));
    shot.resize(shot.pixmap().size());
    save(&shot, name);
}

// The main window on a small screen with a window manager (scripts/screens.sh
// runs this under openbox at 1366x768): opened, its list enlarged, and with
// the workbench beside it. Other screens have nothing to show here.
void SmallScreen(const Save& save) {
    const QSize small(1366, 768);
    if (QApplication::primaryScreen()->size() != small) {
        std::printf("SmallScreen: skipped, the screen is not 1366x768\n");
        return;
    }
    WriteSetting("Channel", "1");
    const test::TempDir folder;
    frmMain window(QString::fromStdString(ProgramFolder(folder).string()));
    ShowConfirmed(window);
    SendUsers(window);
    SaveScreen(window, save, "SmallScreen_frmMain");

    auto* list = Child<QTableView>(&window, "LV");
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    Settle(1000);
    SaveScreen(window, save, "SmallScreen_enlarged");
    QTest::keyClick(list, Qt::Key_Escape);
    Settle(1000);

    Child<QAction>(&window, "mnuWorkbench")->trigger();
    Settle(1000);
    SaveScreen(window, save, "SmallScreen_workbench");
}

}  // namespace

std::vector<Window> ProbeWindows() {
    return {{"frmMain", MainWindow}, {"frmDetail_scroll", DetailScrolling}, {"frmGetServerUrl", ServerUrl},
            {"frmLogin", Login}, {"frmMain_resigned", Resigned}, {"WorkbenchWire", WorkbenchWire},
            {"RepeatStats", RepeatStatistics},
            {"Workbench_export", WorkbenchExport}, {"HistoryPage", History}, {"HistoryPage_problem", HistoryProblem},
            {"SmallScreen", SmallScreen}};
}

}  // namespace tallygate::screens
