/*
 * Drives each window of the tool into a known state and hands it to Save. Each window function
 * writes the settings it needs, builds its dialog, shows and activates it, and acts on named
 * controls through small helpers that throw when a control is missing. It then lets the event loop
 * settle before saving. Windows() lists these three entries first and appends the
 * connection-manager and probe windows after them, which sets the order a run follows.
 */
#include "Screens.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "Settings.h"
#include "ShowError.h"
#include "frmSelChannel.h"

namespace tallygate::screens {

namespace {

template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(name);
    // Throwing with the control's name means a renamed control stops the run with a readable
    // message rather than a null pointer.
    if (!child) throw std::runtime_error(std::string("no control named ") + name);
    return child;
}

void PressEnter(QWidget* box) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    // setCurrentIndex alone does not raise activated, which Qt emits only for a user's choice, so
    // it is emitted by hand to run the slots a real pick would.
    emit list->activated(index);
}

void ShowActive(QWidget* window) {
    window->show();
    window->activateWindow();
    Settle();
}

// After a reload the list shows the saved account set, chosen by no one in
// this opening.
void SelChannelLan(const Save& save) {
    WriteSetting("Channel", "1");
    WriteSetting("AccountDB", "RURIRA_Stock");
    frmSelChannel dialog;
    ShowActive(&dialog);
    PressEnter(Child<QLineEdit>(&dialog, "txtAPISvrPort"));
    Settle();
    save(&dialog, "frmSelChannel_lan");
}

void SelChannelWan(const Save& save) {
    for (const auto& [key, value] : {std::pair{"Channel", "2"}, {"eid", "100001"}, {"EIDList", "100001,100002"},
                                     {"client_id", "demo-client"}, {"client_secret", "demo-secret"},
                                     {"auth_token", "demo-token"}, {"isencrypt", "True"}}) {
        WriteSetting(key, value);
    }
    frmSelChannel dialog;
    ShowActive(&dialog);
    PressEnter(Child<QLineEdit>(&dialog, "txtauth_token"));
    Choose(Child<QComboBox>(&dialog, "cboProd"), 1);
    Choose(Child<QComboBox>(&dialog, "cboAcctName_2"), 0);
    Settle();
    save(&dialog, "frmSelChannel_wan");
}

void ErrorBox(const Save& save) {
    // The timer is armed before ShowError so it fires from the event loop that runs while the box
    // is up; it then saves and closes whatever modal widget is active.
    QTimer::singleShot(300, [save] {
        QWidget* box = QApplication::activeModalWidget();
        save(box, "ShowError");
        box->close();
    });
    ShowError("获取账套列表失败，可能是QOR移动平台中的API服务没有启动，请检查！", "Tallygate.frmSelChannel.ReloadAccts");
}

}  // namespace

void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<Window> Windows() {
    std::vector<Window> windows{
        {"frmSelChannel_lan", SelChannelLan},
        {"frmSelChannel_wan", SelChannelWan},
        {"ShowError", ErrorBox},
    };
    for (Window& window : ConnectBookWindows()) windows.push_back(std::move(window));
    for (Window& window : ProbeWindows()) windows.push_back(std::move(window));
    return windows;
}

}  // namespace tallygate::screens
