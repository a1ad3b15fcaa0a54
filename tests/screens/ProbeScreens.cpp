// The tool's windows for the screenshots, filled from the throw-away
// simulator. The main window gets a program folder of its own (the samples,
// no updater), so nothing beside the screenshot program is started.
#include <filesystem>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "Screens.h"
#include "Settings.h"
#include "TempDir.h"
#include "ThreadContext.h"
#include "ToolContext.h"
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

void MainWindow(const Save& save) {
    WriteSetting("Channel", "1");
    const test::TempDir folder;
    frmMain window(QString::fromStdString(ProgramFolder(folder).string()));
    OnModal("frmSelChannel", ConfirmLan);
    window.show();
    window.activateWindow();
    Settle(1500);
    for (QAction* entry : window.findChildren<QAction*>()) {
        if (entry->data().toString() == "QueryUsers") entry->trigger();
    }
    Child<QPushButton>(&window, "cmdSendAllParas")->click();
    Settle();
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
    tallyprobe::frmGetServerUrl probe(tools, nullptr);
    probe.show();
    Child<QPushButton>(&probe, "cmdSend")->click();
    Settle();
    save(&probe, "frmGetServerUrl");
}

// Sends the sample that queries the users, freshly built for the working
// channel, from a main window that is never shown (so no channel dialog).
void SendUsersQuery(frmMain& window) {
    for (QAction* entry : window.findChildren<QAction*>()) {
        if (entry->data().toString() == "QueryUsers") entry->trigger();
    }
    Child<QPushButton>(&window, "cmdSendAllParas")->click();
    Settle();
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
    const test::TempDir folder;
    frmMain window(QString::fromStdString(ProgramFolder(folder).string()));
    EnsureStarted();
    CData& working = WorkingSettings();
    working.Channel = eLAN;
    working.APISvrIP = "127.0.0.1";
    working.DBServerIP = "127.0.0.1";
    working.AccountDB = "RURIRA_Verova";
    SendUsersQuery(window);
    save(ShowWorkbenchPage(window, "WirePage"), "Workbench_wire");

    UseDemoWan();
    working.client_secret = "a-wrong-secret";
    // The refusal's message box has no name of its own.
    OnModal(QString(), [](QWidget* box) { static_cast<QDialog*>(box)->accept(); });
    SendUsersQuery(window);
    save(ShowWorkbenchPage(window, "WirePage"), "Workbench_wire_wan");
    auto* workbench = ShowWorkbenchPage(window, "SignaturePage");
    Child<QLineEdit>(workbench, "txtCheckSecret")->setText("demo-secret");
    Settle();
    save(workbench, "Workbench_signature");
    working.client_secret = "demo-secret";
}

void Login(const Save& save) {
    tallyprobe::frmLogin login(nullptr);
    login.show();
    Child<QLineEdit>(&login, "txtPassword")->setText("secret");
    Settle();
    save(&login, "frmLogin");
}

}  // namespace

std::vector<Window> ProbeWindows() {
    return {{"frmMain", MainWindow}, {"frmDetail_scroll", DetailScrolling}, {"frmGetServerUrl", ServerUrl},
            {"frmLogin", Login}, {"WorkbenchWire", WorkbenchWire}};
}

}  // namespace tallygate::screens
