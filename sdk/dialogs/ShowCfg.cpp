// CSync::ShowCfg lives in the dialogs library, so the core needs no Qt.
#include <QApplication>
#include <QThread>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>
#include <tallygate/EventPump.h>

#include "frmSelChannel.h"

namespace tallygate {

namespace {

// While the dialog is open, a request it makes must keep the window alive:
// a thread without an event pump gets Qt's for that time.
class PumpWhileOpen {
public:
    PumpWhileOpen() : previous_(GetEventPump()) {
        if (!previous_) SetEventPump([] { QCoreApplication::processEvents(); });
    }
    ~PumpWhileOpen() { SetEventPump(previous_); }
    PumpWhileOpen(const PumpWhileOpen&) = delete;
    PumpWhileOpen& operator=(const PumpWhileOpen&) = delete;

private:
    std::function<void()> previous_;
};

// Qt aborts the program when a window is made without a QApplication or
// off its thread: the caller gets an error instead.
void CheckCanShow() {
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) throw Error("ShowCfg：程序没有创建QApplication，无法显示通道连接窗口");
    if (QThread::currentThread() != app->thread()) throw Error("ShowCfg：只能在界面线程中调用");
    if (frmSelChannel::IsOpen()) throw Error("ShowCfg：通道连接窗口已经打开");
}

}  // namespace

bool CSync::ShowCfg() {
    CheckCanShow();
    const PumpWhileOpen pump;
    frmSelChannel dialog;
    dialog.exec();
    return dialog.Submit();
}

}  // namespace tallygate
