#pragma once
// The tool's main window: connection, sample and edited query strings sent
// once or over and over with their timing, SQL queries, the library's
// version, the answer as a list and as a detail card, and the routing probe.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <tallygate/Json.h>

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;

namespace tallyprobe {

class AnswerModel;
struct CallRecord;
class Workbench;
class ToolContext;
class frmGetServerUrl;
class frmParas;

class frmMain : public QMainWindow {
public:
    // programFolder holds the "eg" samples and the updater; tests pass a
    // folder of their own so they never start the real updater.
    explicit frmMain(const QString& programFolder = QCoreApplication::applicationDirPath());
    ~frmMain() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    QWidget* BuildSendPage();
    QWidget* BuildQueryPage();
    void AddPageButton(QWidget* page, const QString& name, const QString& text, const QRect& place,
                       const std::function<void()>& onClick);
    void PlacePageControls(QWidget* page);
    void BuildWorkbench();

    void Form_Activate();
    void mnuConncet_Click();
    void cmdeg_Click(int index);
    void mnuEg_Click(const QString& name);
    void cmdGuid_Click();
    void cmdSendAllParas_Click();
    bool SendOnce(int& counter);
    void Timer1_Timer();
    // Switches Timer1 off and shows the final time of the send.
    void StopClock();
    void cmdQuery_Click();
    void cmdGetSDKInfo_Click();
    void cmdGetServerUrl_Click();
    frmGetServerUrl* ShowServerUrl();
    void HiddenPage_KeyDown();
    void LV_DblClick();
    void LV_Escape();
    // Holds the window at the size of its client area, or lets it take any.
    void FixSize(bool fixed);
    // Puts a query string the tool built into the send page's editor; used
    // when it went out before.
    void PutBuilt(const QString& query, bool used);
    // Puts a kept call's input back into the editor it was sent from.
    void LoadInput(const CallRecord& call);

    void ShowResult(tallygate::Json answer);
    void Delay(int ms);
    void Handle(const char* handler, const std::function<void()>& work);

    std::shared_ptr<ToolContext> tools_;
    bool started_ = false;
    bool closed_ = false;
    std::chrono::steady_clock::time_point startTick_;
    std::string elapsedText_;
    bool enlarged_ = false;
    QRect normalGeometry_;
    std::vector<std::pair<QWidget*, QRect>> pagePlaces_;  // positions in twips

    QWidget* client_ = nullptr;
    QTabWidget* SSTab1_ = nullptr;
    QPlainTextEdit* txtProc_ = nullptr;
    QTableView* LV_ = nullptr;
    AnswerModel* model_ = nullptr;
    QPlainTextEdit* txtParas_ = nullptr;
    QCheckBox* chkRepeat_ = nullptr;
    QLabel* lbCounter_ = nullptr;
    QLabel* lbTime_ = nullptr;
    QLabel* lbResigned_ = nullptr;
    QPlainTextEdit* txtTime_ = nullptr;
    QTimer* Timer1_ = nullptr;
    QPlainTextEdit* txtSql_ = nullptr;
    QMenu* mnuCustDataEg_ = nullptr;
    Workbench* workbench_ = nullptr;

    QPointer<frmParas> paras_;
    QPointer<frmGetServerUrl> serverUrl_;
};

}  // namespace tallyprobe
