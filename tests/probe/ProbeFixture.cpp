/*
 * Implements the window-test fixture around the simulator store test. Each test gets its own
 * program folder, with an eg subfolder for samples, and its own data folder exported as
 * XDG_DATA_HOME. For the test's life, the tallygate event pump is pointed at Qt's event loop.
 * UseLan and UseWan overwrite the working settings so that calls reach the simulator. ShowMain and
 * AnswerChannelDialog drive the channel dialog with a modal driver.
 */
#include "ProbeFixture.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>
#include <QTest>
#include <QTimer>

#include <tallygate/EventPump.h>

#include "ModalDriver.h"
#include "Settings.h"
#include "ThreadContext.h"
#include "frmMain.h"

namespace tallyprobe {

ProbeTest::ProbeTest(bool usersSample) {
    // The eg folder is made even without a sample, so WriteSample can write into it later.
    std::filesystem::create_directories(program_.path() / "eg");
    if (usersSample) WriteSample("users.txt", UserQuery());
    ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    // Wherever tallygate pumps events while it waits, Qt events are run, so windows keep updating
    // during calls.
    tallygate::SetEventPump([] { QCoreApplication::processEvents(); });
}

// Resetting to an empty pump keeps the handler from outliving the fixture.
ProbeTest::~ProbeTest() { tallygate::SetEventPump({}); }

void ProbeTest::WriteSample(const std::string& fileName, const std::string& text) const {
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream(program_.path() / "eg" / fileName, std::ios::binary) << text;
}

void ProbeTest::UseLan() const {
    tallygate::EnsureStarted();
    tallygate::CData& working = tallygate::WorkingSettings();
    working.Channel = tallygate::eLAN;
    working.APISvrIP = "127.0.0.1";
    working.APISvrPort = Port();
    working.DBServerIP = "127.0.0.1";
    working.AccountDB = "RURIRA_Verova";
}

void ProbeTest::UseWan() const {
    tallygate::EnsureStarted();
    tallygate::CData& working = tallygate::WorkingSettings();
    working.Channel = tallygate::eWAN;
    working.eid = "100001";
    working.client_id = "demo-client";
    working.client_secret = "demo-secret";
    working.auth_token = "demo-token";
    working.netid = "net-demo-01";
    // For WAN, the simulator is reached through SSHServerIP, which is set to its base URL.
    working.SSHServerIP = sim_.BaseUrl();
    working.AccountDB = "RURIRA_Verova";
}

void ProbeTest::ShowMain(frmMain& window, bool confirm) const {
    // The driver is made before the window is shown, so it is already watching when the dialog
    // opens on first activation.
    tallygate::test::ModalDriver driver;
    AnswerChannelDialog(driver, confirm);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Fails, but does not stop the test, if the channel dialog never appeared.
    EXPECT_TRUE(driver.WaitUntilDone()) << "the channel dialog did not open";
    // Waits until the dialog has actually gone, before the main window is activated again.
    WaitFor([] { return QApplication::activeModalWidget() == nullptr; });
    // The closed dialog leaves no window active on a platform without a
    // window manager.
    QApplication::setActiveWindow(&window);
}

void ProbeTest::AnswerChannelDialog(tallygate::test::ModalDriver& driver, bool confirm) {
    driver.Handle("frmSelChannel", [confirm](QWidget* dialog) {
        Find<QPushButton>(*dialog, confirm ? "cmdOK" : "cmdCancel")->click();
    });
}

std::string ProbeTest::UserQuery() {
    return R"({"ProductID":"S1S013S001","AccountDB":"elsewhere","Data":{"DBServerIP":"","Action":"GetData",)"
           R"("Sql":"select FUserID, FNumber, FName, FDept from t_user order by FUserID","Recordset":[]}})";
}

// A zero-delay single shot queues the work until control returns to the event loop.
void Later(std::function<void()> work) { QTimer::singleShot(0, qApp, std::move(work)); }

// qWaitFor keeps processing events between polls of done().
bool WaitFor(const std::function<bool()>& done, int limitMs) { return QTest::qWaitFor(done, limitMs); }

}  // namespace tallyprobe
