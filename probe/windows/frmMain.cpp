/*
 * The main window. The send page's text goes through gSync as URL parameters, once or in a repeat
 * loop, and the password-gated query page sends SQL. Each call runs inside workbench_->Record;
 * afterwards the raw post and return are shown in txtProc_ and the answer fills model_ behind the
 * list. Page controls keep twips rectangles in pagePlaces_ and are placed again whenever a page
 * resizes, through the event filter. The routing form and custdata editor are created on demand
 * and reused while visible. Double-clicking the list enlarges it over a maximised window, and
 * Escape restores the fixed layout.
 */
#include "frmMain.h"

#include <optional>

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "AnswerModel.h"
#include "ExportPage.h"
#include "HistoryPage.h"
#include "RepeatStatsPage.h"
#include "Samples.h"
#include "ShowError.h"
#include "SignaturePage.h"
#include "TextHelpers.h"
#include "ToolContext.h"
#include "WebApi.h"
#include "WidgetHelpers.h"
#include "WindowHelpers.h"
#include "WireForm.h"
#include "WirePage.h"
#include "Workbench.h"
#include "WorkbenchPlace.h"
#include "frmDetail.h"
#include "frmGetServerUrl.h"
#include "frmLogin.h"
#include "frmParas.h"

namespace tallyprobe {

using tallygate::Json;
using tallygate::Named;
using tallygate::Twips;

namespace {

// Client area size in twips; FixSize pins client_ to it whenever the window is fixed.
constexpr int kClientWidth = 13320;
constexpr int kClientHeight = 9795;
// The list's normal top and height, used again by LV_Escape to put the list back.
constexpr int kListTop = 7650;
constexpr int kListHeight = 2040;
// Pause between rounds of a repeated send.
constexpr int kRoundPauseMs = 500;

void Append(QPlainTextEdit* box, const std::string& text) {
    // Moving to the end first makes the text go after the existing text, wherever the user left
    // the cursor.
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(ShownCut(text));
}

// Lets labels and text boxes repaint before a blocking call starts.
void Pump() { QCoreApplication::processEvents(); }

QLabel* Band(QWidget* parent, const QString& name, int top) {
    auto* band = Named(new QLabel(parent), name);
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    // Dark grey bar that serves as a section header behind a BandCaption.
    palette.setColor(QPalette::Window, QColor(64, 64, 64));
    band->setPalette(palette);
    PlaceTwips(band, 45, top, 13200, 375);
    return band;
}

QLabel* BandCaption(QWidget* parent, const QString& name, const QString& text, int top, int width) {
    auto* caption = Named(new QLabel(text, parent), name);
    QPalette palette = caption->palette();
    // The highlighted-text colour keeps the caption readable on the dark band.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    caption->setPalette(palette);
    PlaceTwips(caption, 180, top, width, 180);
    // After placing, the label shrinks or grows to its text, so the given width only matters until
    // this call.
    caption->adjustSize();
    return caption;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text) {
    return Named(new QPushButton(text, parent), name);
}

QPlainTextEdit* TextBox(QWidget* parent, const QString& name) {
    auto* box = Named(new QPlainTextEdit(parent), name);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
}

}  // namespace

// tools_ is made in the initialiser list, so it exists before BuildWindow, the pages and the
// sample menu use it.
frmMain::frmMain(const QString& programFolder) : tools_(std::make_shared<ToolContext>(programFolder)) {
    BuildWindow();
    // Loading: the query page stays hidden until the password unlocks it.
    SSTab1_->setTabVisible(1, false);
    BuildSampleMenu(*mnuCustDataEg_, tools_->ProgramFolder(), [this](const QString& name) { mnuEg_Click(name); });
    CenterWhenShown(this);
}

frmMain::~frmMain() = default;

void frmMain::BuildWindow() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tallyprobe"));
    // No maximise button: the window is maximised only by LV_DblClick.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(ToolFont());

    QAction* connectItem = menuBar()->addAction(QStringLiteral("连接"));
    connectItem->setObjectName(QStringLiteral("mnuConncet"));
    connect(connectItem, &QAction::triggered, this, [this] { mnuConncet_Click(); });
    mnuCustDataEg_ = new QMenu(this);

    client_ = Named(new QWidget(this), QStringLiteral("client"));
    setCentralWidget(client_);
    // Needs client_ set as the central widget first, since FixSize works on it and on the layout.
    FixSize(true);

    Band(client_, QStringLiteral("Label2_0"), 45);
    BandCaption(client_, QStringLiteral("Label4_0"), QStringLiteral("1.广域网路由测试"), 135, 1440);
    auto* cmdGetServerUrl = Button(client_, QStringLiteral("cmdGetServerUrl"), QStringLiteral("get_server_url测试"));
    PlaceTwips(cmdGetServerUrl, 675, 450, 2490, 465);
    connect(cmdGetServerUrl, &QPushButton::clicked, this, [this] { cmdGetServerUrl_Click(); });
    Band(client_, QStringLiteral("Label2_1"), 990);
    BandCaption(client_, QStringLiteral("Label4_1"), QStringLiteral("2.业务测试"), 1080, 900);

    // Enabled or disabled later by mnuConncet_Click depending on whether the configuration was
    // confirmed.
    SSTab1_ = Named(new QTabWidget(client_), QStringLiteral("SSTab1"));
    PlaceTwips(SSTab1_, 45, 1440, 6270, 8250);
    SSTab1_->addTab(BuildSendPage(), QStringLiteral("发送URL参数"));
    SSTab1_->addTab(BuildQueryPage(), QStringLiteral("发送查询"));

    auto* label3 = Named(new QLabel(QStringLiteral("发送与返回："), client_), QStringLiteral("Label3"));
    QFont bold = label3->font();
    bold.setBold(true);
    label3->setFont(bold);
    PlaceTwips(label3, 6390, 1485, 1170, 180);
    label3->adjustSize();
    txtProc_ = TextBox(client_, QStringLiteral("txtProc"));
    PlaceTwips(txtProc_, 6390, 1755, 6855, 5820);

    LV_ = Named(new QTableView(client_), QStringLiteral("LV"));
    // The model is parented to LV_, so it is freed with the list.
    model_ = new AnswerModel(LV_);
    LV_->setModel(model_);
    LV_->verticalHeader()->hide();
    LV_->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV_->setSelectionMode(QAbstractItemView::SingleSelection);
    LV_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV_->setShowGrid(false);
    LV_->setWordWrap(false);
    PlaceTwips(LV_, 6390, kListTop, 6855, kListHeight);

    Timer1_ = new QTimer(this);
    Timer1_->setObjectName(QStringLiteral("Timer1"));
    // One tick a second refreshes lbTime_ while a send runs; StopClock adds a final tick.
    Timer1_->setInterval(1000);
    // A coarse timer may tick early and show 0.95 s at the first second.
    Timer1_->setTimerType(Qt::PreciseTimer);
    connect(Timer1_, &QTimer::timeout, this, [this] { Timer1_Timer(); });

    // Exactly Ctrl: Ctrl+Shift+F12 is another sequence and does not fire.
    auto* hiddenPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12), this);
    connect(hiddenPage, &QShortcut::activated, this, [this] { HiddenPage_KeyDown(); });

    // Watched once every control exists.
    for (QObject* watched : {static_cast<QObject*>(client_), static_cast<QObject*>(SSTab1_->widget(0)),
                             static_cast<QObject*>(SSTab1_->widget(1)), static_cast<QObject*>(LV_),
                             static_cast<QObject*>(LV_->viewport())}) {
        // The filter relies on these: resizes of client_ and both pages, double-clicks on the
        // viewport (where the table's mouse events arrive), and Escape on the table itself.
        watched->installEventFilter(this);
    }
    // Last, so that the pages can work on the window's controls.
    BuildWorkbench();
}

// The workbench floats beside the window, so the window itself keeps its
// size and layout, unless the screen has no room for it there.
void frmMain::BuildWorkbench() {
    workbench_ = new Workbench(this);
    workbench_->AddPage(new WirePage(*workbench_), QStringLiteral("发送原文"));
    workbench_->AddPage(new SignaturePage(*workbench_), QStringLiteral("签名检查"));
    workbench_->AddPage(new RepeatStatsPage(*workbench_), QStringLiteral("重复统计"));
    // The history page hands a past call back to LoadInput, which routes it to the page or form
    // that sends that kind.
    workbench_->AddPage(new HistoryPage(*workbench_, [this](const CallRecord& call) { LoadInput(call); }),
                        QStringLiteral("历史"));
    workbench_->AddPage(new ExportPage(LV_, model_), QStringLiteral("导出"));
    addDockWidget(Qt::RightDockWidgetArea, workbench_);
    // Floating and hidden until the 工作台 menu item is toggled.
    workbench_->setFloating(true);
    workbench_->hide();
    // The dock's own toggle action keeps the menu item's check in step with the workbench's
    // visibility.
    QAction* show = workbench_->toggleViewAction();
    show->setText(QStringLiteral("工作台"));
    show->setObjectName(QStringLiteral("mnuWorkbench"));
    menuBar()->addAction(show);
    new WorkbenchPlace(*this, *workbench_);
}

// A command button of a tab page: made, placed in twips like the page's
// other controls, and wired to what a click does.
void frmMain::AddPageButton(QWidget* page, const QString& name, const QString& text, const QRect& place,
                            const std::function<void()>& onClick) {
    auto* button = Button(page, name, text);
    // Only recorded here; PlacePageControls applies the rectangle once the page is resized.
    pagePlaces_.push_back({button, place});
    connect(button, &QPushButton::clicked, this, onClick);
}

// Page controls are laid out relative to the tab control, its tab strip
// included, as the window's layout gives them; the page itself starts below
// the strip, so each position is taken back by the page's offset once the
// tab control has placed its pages.
QWidget* frmMain::BuildSendPage() {
    // Created without a parent; addTab reparents it into SSTab1_.
    auto* page = Named(new QWidget, QStringLiteral("SSTab1_0"));
    txtParas_ = TextBox(page, QStringLiteral("txtParas"));
    pagePlaces_.push_back({txtParas_, QRect(90, 405, 4695, 7710)});
    AddPageButton(page, QStringLiteral("cmdeg_0"), QStringLiteral("示例"), QRect(4950, 405, 1140, 465),
                  [this] { cmdeg_Click(0); });
    AddPageButton(page, QStringLiteral("cmdGuid"), QStringLiteral("编辑custdata..."), QRect(4950, 945, 1140, 465),
                  [this] { cmdGuid_Click(); });
    AddPageButton(page, QStringLiteral("cmdSendAllParas"), QStringLiteral("发送"), QRect(4950, 1575, 1140, 465),
                  [this] { cmdSendAllParas_Click(); });
    chkRepeat_ = Named(new QCheckBox(QStringLiteral("重复发送"), page), QStringLiteral("chkRepeat"));
    pagePlaces_.push_back({chkRepeat_, QRect(4905, 2250, 1050, 240)});
    lbCounter_ = Named(new QLabel(QStringLiteral("已发0次"), page), QStringLiteral("lbCounter"));
    pagePlaces_.push_back({lbCounter_, QRect(4905, 2565, 630, 225)});
    auto* label1 = Named(new QLabel(QStringLiteral("此次发送耗时："), page), QStringLiteral("Label1"));
    pagePlaces_.push_back({label1, QRect(4905, 2880, 1260, 225)});
    lbTime_ = Named(new QLabel(QStringLiteral("0秒"), page), QStringLiteral("lbTime"));
    pagePlaces_.push_back({lbTime_, QRect(4905, 3105, 270, 180)});
    auto* lbTime2 = Named(new QLabel(QStringLiteral("历次耗时(秒)："), page), QStringLiteral("lbTime2"));
    pagePlaces_.push_back({lbTime2, QRect(4905, 3420, 1260, 225)});
    txtTime_ = TextBox(page, QStringLiteral("txtTime"));
    txtTime_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTime_->setLineWrapMode(QPlainTextEdit::NoWrap);
    pagePlaces_.push_back({txtTime_, QRect(4905, 3645, 1050, 1635)});
    lbResigned_ = Named(new QLabel(QStringLiteral("已重新签名"), page), QStringLiteral("lbResigned"));
    // Hidden until a round finds that the body was signed again.
    lbResigned_->hide();
    pagePlaces_.push_back({lbResigned_, QRect(4905, 5400, 1260, 225)});
    return page;
}

QWidget* frmMain::BuildQueryPage() {
    auto* page = Named(new QWidget, QStringLiteral("SSTab1_1"));
    txtSql_ = TextBox(page, QStringLiteral("txtSql"));
    pagePlaces_.push_back({txtSql_, QRect(90, 405, 4695, 7755)});
    AddPageButton(page, QStringLiteral("cmdeg_1"), QStringLiteral("示例"), QRect(4950, 405, 1140, 465),
                  [this] { cmdeg_Click(1); });
    AddPageButton(page, QStringLiteral("cmdQuery"), QStringLiteral("发送查询"), QRect(4950, 945, 1140, 465),
                  [this] { cmdQuery_Click(); });
    AddPageButton(page, QStringLiteral("cmdGetSDKInfo"), QStringLiteral("SDK信息"), QRect(4950, 1485, 1140, 465),
                  [this] { cmdGetSDKInfo_Click(); });
    return page;
}

void frmMain::PlacePageControls(QWidget* page) {
    // Where the page's top-left sits inside SSTab1_. If Twips(405) gives 27 px and the page starts
    // 25 px below the tab control's top, the control lands at y 2 within the page.
    const QPoint offset = page->mapTo(SSTab1_, QPoint(0, 0));
    for (const auto& [control, twips] : pagePlaces_) {
        // pagePlaces_ holds both pages' controls, so only this page's ones are moved.
        if (control->parentWidget() != page) continue;
        control->setGeometry(Twips(twips.x()) - offset.x(), Twips(twips.y()) - offset.y(), Twips(twips.width()),
                             Twips(twips.height()));
    }
    // Counter and time labels grow with their text.
    lbCounter_->adjustSize();
    lbTime_->adjustSize();
}

bool frmMain::event(QEvent* event) {
    // started_ makes only the first activation run Form_Activate.
    if (event->type() == QEvent::WindowActivate && !started_) {
        started_ = true;
        // Never a modal dialog inside the activation itself.
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
    }
    return QMainWindow::event(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // Only while enlarged does the list track the client area's size.
        if (watched == client_ && enlarged_) LV_->setGeometry(client_->rect());
        if (watched == SSTab1_->widget(0) || watched == SSTab1_->widget(1)) {
            PlacePageControls(static_cast<QWidget*>(watched));
        }
    } else if (watched == LV_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Goes through Handle so that an exception in the handler is shown with the handler's
        // name.
        Handle("LV_DblClick", [this] { LV_DblClick(); });
    } else if (watched == LV_ && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        LV_Escape();
        // Consumed, so Escape goes no further than leaving the enlarged view.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // A repeated send ends after its running round.
    closed_ = true;
    QMainWindow::closeEvent(event);
}

void frmMain::Handle(const char* handler, const std::function<void()>& work) {
    // Names the handler as Tallyprobe.frmMain.<handler> for the error display.
    RunShowingErrors(std::string("Tallyprobe.frmMain.") + handler, work);
}

void frmMain::Form_Activate() {
    // Runs once, on the first activation, then connects just as the 连接 menu item does.
    tools_->StartUpgrader();
    mnuConncet_Click();
}

void frmMain::mnuConncet_Click() {
    // Disabled before the call, so if ShowCfg throws, the pages stay disabled.
    SSTab1_->setEnabled(false);
    Handle("mnuConncet_Click", [this] {
        tallygate::CSync& sync = tools_->gSync();
        // The pages are usable only when ShowCfg returns true.
        SSTab1_->setEnabled(sync.ShowCfg());
        sync.ResetParas();
    });
}

void frmMain::cmdeg_Click(int index) {
    if (index == 0) {
        // Index 0 is the send page's button, which pops up the sample menu; index 1 puts a fixed
        // SQL query in the query box.
        PopUpSamples(*mnuCustDataEg_);
    } else {
        txtSql_->setPlainText(QStringLiteral("select * from t_user"));
    }
}

void frmMain::mnuEg_Click(const QString& name) {
    Handle("mnuEg_Click", [this, name] {
        Json document = tallygate::ParseJson(ReadSample(tools_->ProgramFolder(), name));
        tallygate::CSync& sync = tools_->gSync();
        // Reset first so values from an earlier call do not carry into the sample's query.
        sync.ResetParas();
        sync.ReplaceCustData(document);
        const std::string text = tallygate::JsonToText(document, true, 0);
        // Marked as not yet used, since this body has never been sent.
        PutBuilt(Shown(sync.UrlParas()->GetParas(text)), false);
    });
}

void frmMain::cmdGuid_Click() {
    Handle("cmdGuid_Click", [this] {
        // Takes the custdata value out of the current parameter text, so the editor opens on what
        // the box holds now.
        const QString value = QString::fromStdString(CustDataValue(txtParas_->toPlainText().toStdString()));
        // A closed editor may still await its deletion while a call runs.
        if (!paras_ || !paras_->isVisible()) paras_ = new frmParas(tools_, txtParas_);
        paras_->SetCustData(value);
        paras_->show();
        paras_->raise();
        paras_->activateWindow();
    });
}

void frmMain::cmdSendAllParas_Click() {
    // The count restarts at zero with every click of 发送.
    int counter = 0;
    txtTime_->clear();
    // Rows and times of the previous run are cleared, and shown cleared, before the first round.
    model_->ClearRows();
    Pump();
    workbench_->BeginRun();
    do {
        // SendOnce fails only when the library call threw; a call that returned an error still
        // counts as a sent round.
        if (!SendOnce(counter)) {
            // Sending again cannot help with what the library raised.
            chkRepeat_->setChecked(false);
            break;
        }
        // No pause after the window has been closed.
        if (!closed_) Delay(kRoundPauseMs);
    } while (chkRepeat_->isChecked() && !closed_);
    workbench_->EndRun();
}

bool frmMain::SendOnce(int& counter) {
    txtProc_->setPlainText(QStringLiteral("正在发送..."));
    Pump();
    startTick_ = std::chrono::steady_clock::now();
    Timer1_->start();
    std::string sData = txtParas_->toPlainText().toStdString();
    // When SignedAgain returns a body, the box is refilled with it and sData is read back, so the
    // text sent is the text shown.
    const std::optional<std::string> resigned = tools_->Built().SignedAgain(tools_->gSync(), sData);
    if (resigned) {
        PutBuilt(Shown(*resigned), false);
        sData = txtParas_->toPlainText().toStdString();
    }
    lbResigned_->setVisible(resigned.has_value());
    Json answer;
    std::string error;
    bool ok = false;
    try {
        // ok is the result Record gives for the SendData call it is handed, along with the input
        // and the error text.
        ok = workbench_->Record(CallKind::kSendParas, sData, error,
                                [&] { return tools_->gSync().SendData(&sData, &answer, &error, ""); });
        tools_->Built().Sent(sData);
    } catch (...) {
        // The clock is stopped, the error shown, and false ends the repeat loop.
        StopClock();
        tallygate::ShowError("", "Tallyprobe.frmMain.cmdSendAllParas_Click");
        return false;
    }
    // The send took until its answer was in; a box the user reads is not part of it.
    StopClock();
    // The text field is read out here because the answer is moved into ShowResult below.
    const bool hasText = answer.is_object() && answer.contains("text");
    const std::string text = hasText ? tallygate::ValueText(answer["text"]) : std::string();
    if (ok) {
        ShowResult(std::move(answer));
        Pump();
    } else {
        tallygate::ShowError(error, "");
    }
    // The post and return replace the 正在发送... placeholder; the answer's text, if any, follows it.
    txtProc_->setPlainText(ShownCut(tools_->gSync().PostAndReturn()));
    Pump();
    if (hasText) Append(txtProc_, "\r\n返回text如下：\r\n" + text);
    ++counter;
    lbCounter_->setText(QStringLiteral("已发%1次").arg(counter));
    lbCounter_->adjustSize();
    // One line per round, holding the time from StopClock's final tick.
    Append(txtTime_, elapsedText_ + "\r\n");
    return true;
}

void frmMain::StopClock() {
    Timer1_->stop();
    // A final tick makes elapsedText_ the time when the answer arrived, not the last whole-second
    // tick.
    Timer1_Timer();
}

void frmMain::Timer1_Timer() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTick_);
    elapsedText_ = tallygate::ElapsedText(elapsed.count());
    lbTime_->setText(QString::fromStdString(elapsedText_) + QStringLiteral("秒"));
    lbTime_->adjustSize();
}

void frmMain::Delay(int ms) {
    // Events keep running while we wait, without spinning.
    QEventLoop loop;
    // The timer belongs to the loop, and quitting it after ms ends exec.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void frmMain::cmdQuery_Click() {
    // Same flow as a single send, without repeats, re-signing or timing.
    Handle("cmdQuery_Click", [this] {
        txtProc_->clear();
        model_->ClearRows();
        tallygate::CSync& sync = tools_->gSync();
        Json answer;
        std::string error;
        const std::string sql = txtSql_->toPlainText().toStdString();
        if (workbench_->Record(CallKind::kQuery, sql, error, [&] { return sync.GetData(sql, &answer, &error, ""); })) {
            ShowResult(std::move(answer));
        } else {
            tallygate::ShowError(error, "");
        }
        txtProc_->setPlainText(ShownCut(sync.PostAndReturn()));
    });
}

void frmMain::cmdGetSDKInfo_Click() {
    Handle("cmdGetSDKInfo_Click", [this] {
        tallygate::CSync& sync = tools_->gSync();
        // No ResetParas: the rest of the last call's custdata goes along.
        sync.UrlParas()->CustData->Data->Action = "iGetDllInfo";
        std::string query = sync.UrlParas()->GetParas("");
        Json answer;
        std::string error;
        if (!workbench_->Record(CallKind::kSdkInfo, query, error,
                                [&] { return sync.SendData(&query, &answer, &error, ""); })) {
            tallygate::ShowError(error, "");
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("SDK版本信息"),
                        Shown(tallygate::JsonToText(answer, true, 0)), QMessageBox::Ok, this);
        box.exec();
    });
}

void frmMain::cmdGetServerUrl_Click() {
    Handle("cmdGetServerUrl_Click", [this] { ShowServerUrl(); });
}

frmGetServerUrl* frmMain::ShowServerUrl() {
    // A visible form is reused; a closed or never-made one is replaced by a new form.
    if (!serverUrl_ || !serverUrl_->isVisible()) serverUrl_ = new frmGetServerUrl(tools_, *workbench_, this);
    serverUrl_->show();
    serverUrl_->raise();
    serverUrl_->activateWindow();
    return serverUrl_;
}

void frmMain::HiddenPage_KeyDown() {
    // The password is asked only to show the page; hiding it needs none.
    if (!SSTab1_->isTabVisible(1)) {
        frmLogin login(this);
        login.exec();
        if (!login.LoginSucceeded()) return;
    }
    // Toggles: a shown page is hidden again.
    SSTab1_->setTabVisible(1, !SSTab1_->isTabVisible(1));
    if (SSTab1_->isTabVisible(1)) SSTab1_->setCurrentIndex(1);
}

void frmMain::PutBuilt(const QString& query, bool used) {
    txtParas_->setPlainText(query);
    // Built gets the text as read back from the box, in the same form SendOnce reads it.
    tools_->Built().Put(txtParas_->toPlainText().toStdString(), used);
}

void frmMain::LoadInput(const CallRecord& call) {
    const QString input = QString::fromStdString(call.input);
    // Routing-service calls reload into the routing form, which is opened or brought forward.
    if (call.kind == CallKind::kServerUrl) {
        ShowServerUrl()->LoadSent(call.input);
        return;
    }
    // Any other kind that is not a query goes to the send page, marked as already used.
    if (call.kind != CallKind::kQuery) {
        PutBuilt(input, true);
        SSTab1_->setCurrentIndex(0);
        return;
    }
    // The query page stays behind its password; loading does not open it.
    if (!SSTab1_->isTabVisible(1)) {
        QMessageBox::information(this, QStringLiteral("提示信息"),
                                 QStringLiteral("发送查询页尚未打开，请先打开该页，再载入这次查询。"));
        return;
    }
    txtSql_->setPlainText(input);
    SSTab1_->setCurrentIndex(1);
}

void frmMain::ShowResult(Json answer) {
    // Clearing and pumping first shows the empty list before a possibly long fill.
    model_->Clear();
    Pump();
    // Drawing stays frozen while the rows go in and the columns are sized.
    LV_->setUpdatesEnabled(false);
    model_->SetAnswer(std::move(answer));
    // Columns are sized only when there are rows to measure.
    if (model_->rowCount() > 0) AutoSizeColumns(*LV_);
    LV_->setUpdatesEnabled(true);
}

void frmMain::LV_DblClick() {
    if (!enlarged_) {
        enlarged_ = true;
        // Saved so that LV_Escape can restore the window's size and place.
        normalGeometry_ = geometry();
        // A window of fixed size is one the window manager will not maximise.
        FixSize(false);
        setWindowState(windowState() | Qt::WindowMaximized);
        // The list covers the whole client area; the event filter keeps it that way while
        // enlarged.
        LV_->setGeometry(client_->rect());
        LV_->raise();
        return;
    }
    // Once enlarged, a double-click opens a detail card for the selected row, or does nothing when
    // no row is selected.
    const QModelIndexList selected = LV_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    const int row = selected.front().row();
    frmDetail card(this);
    // One header and cell pair for each column of that row.
    for (int column = 0; column < model_->columnCount(); ++column) {
        card.Add(model_->Header(column), model_->Cell(row, column));
    }
    card.exec();
}

void frmMain::FixSize(bool fixed) {
    for (QWidget* widget : {static_cast<QWidget*>(this), client_}) {
        // Limits are cleared first, so switching between fixed and free leaves no old minimum or
        // maximum behind.
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (fixed) client_->setFixedSize(Twips(kClientWidth), Twips(kClientHeight));
    // With SetFixedSize the window follows client_'s fixed size; the default constraint lets it
    // maximise.
    layout()->setSizeConstraint(fixed ? QLayout::SetFixedSize : QLayout::SetDefaultConstraint);
}

void frmMain::LV_Escape() {
    // Does nothing unless the list is enlarged.
    if (!enlarged_) return;
    enlarged_ = false;
    setWindowState(windowState() & ~Qt::WindowMaximized);
    FixSize(true);
    setGeometry(normalGeometry_);
    // The list goes back under txtProc_, with the same x and width.
    LV_->setGeometry(txtProc_->x(), Twips(kListTop), txtProc_->width(), Twips(kListHeight));
}

}  // namespace tallyprobe
