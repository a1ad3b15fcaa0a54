/*
 * Lays out a fixed-width window from twip constants, with one group box per channel, and shows
 * only the frame of the chosen channel. Open copies the saved settings into the boxes.
 * BuildSettings reads the boxes back over a clone of the saved settings, and ApplySettings puts
 * the result into the working settings, or also into the saved ones and the store on 确定. Most
 * handlers run inside RunShowingErrors under a procedure name. busy_ keeps a second account reload
 * or product lookup from starting while one waits. The per-thread State keeps the account set, the
 * last lists and the CSync across openings.
 */
#include "frmSelChannel.h"

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <tallygate/CSync.h>

#include "CData.h"
#include "RoutingService.h"
#include "Settings.h"
#include "ShowError.h"
#include "TextHelpers.h"
#include "ThreadContext.h"
#include "WebApi.h"
#include "WidgetHelpers.h"
#include "frmConnect.h"

namespace tallygate {

namespace {

// Layout in twips.
constexpr int kMargin = 180;
constexpr int kFrameTop = 630;
constexpr int kFrameWidth = 6090;
// Indexed by the same number as the frame AddFrame was given; ChannelChanged uses the chosen one
// to place the buttons and the window height.
constexpr std::array<int, 3> kFrameHeight = {1725, 2490, 3615};
// 180 + 6090 + 180 = 6450 twips, the fixed width set at the end of BuildWindow.
constexpr int kWindowWidth = kMargin + kFrameWidth + kMargin;
constexpr int kFirstRow = 360;
constexpr int kRowStep = 450;
constexpr int kRowHeight = 345;
constexpr int kLabelWidth = 2700;
// 180 + 2700 + 60 = 2940 twips: the label column plus a 60-twip gap.
constexpr int kFieldLeft = kMargin + kLabelWidth + 60;
// 6090 - 2940 - 180 = 2970 twips, so a field ends one margin before the frame's right edge.
constexpr int kFieldWidth = kFrameWidth - kFieldLeft - kMargin;
constexpr int kPicture = 240;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 435;
constexpr int kButtonGap = 200;
constexpr int kBottomGap = 500;

// Top of row n inside a frame, for example Row(2) = 360 + 2 * 450 = 1260 twips.
constexpr int Row(int n) { return kFirstRow + n * kRowStep; }

const char* const kReloadFailed = "获取账套列表失败，可能是QOR移动平台中的API服务没有启动，请检查！";
const char* const kReloadSource = "Tallygate.frmSelChannel.ReloadAccts";
const char* const kRouterSource = "Tallytrial2.frmMain.GetRouter";
const char* const kNoProducts = "没有可选产品！";

// Converts with fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Keeps busy set while a request waits, so a second trigger is ignored.
class BusyScope {
public:
    // The destructor clears the flag on every way out of the scope, early return and exception
    // alike; callers test the flag before making one.
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

}  // namespace

struct frmSelChannel::State {
    Json ProductList;
    Json AcctList;
    std::string AcctDB;
    bool acctDbStarted = false;  // AcctDB took the saved value at the thread's first opening
    std::string ProdNetid;
    std::string ProdServerUrl;
    bool Submit = false;
    bool open = false;
    std::unique_ptr<CSync> sync;  // created at the first account reload
};

// thread_local gives each thread its own State, made at the thread's first call, so every dialog
// opened on one thread sees the same lists, account set and CSync.
frmSelChannel::State& frmSelChannel::ThreadState() {
    thread_local State state;
    return state;
}

bool frmSelChannel::IsOpen() { return ThreadState().open; }

// open is set only after Open returns, so a constructor that throws from Open leaves the flag as
// it was.
frmSelChannel::frmSelChannel() : state_(ThreadState()) {
    BuildWindow();
    ConnectHandlers();
    Open();
    state_.open = true;
}

// Clears the flag as the window goes, so IsOpen is false again for this thread.
frmSelChannel::~frmSelChannel() { state_.open = false; }

bool frmSelChannel::Submit() const { return state_.Submit; }
const Json& frmSelChannel::ProductList() const { return state_.ProductList; }
const Json& frmSelChannel::AcctList() const { return state_.AcctList; }
const std::string& frmSelChannel::AcctDB() const { return state_.AcctDB; }

// Only the width is fixed here; the height and the buttons' row depend on the channel and are set
// by ChannelChanged.
void frmSelChannel::BuildWindow() {
    setObjectName("frmSelChannel");
    setWindowTitle("通道连接");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(SongtiFont(9.75));

    auto* label3 = Named(new QLabel("通道：", this), "Label3");
    PlaceTwips(label3, kMargin, 225, 720, kRowHeight);
    cboChannel_ = Named(new QComboBox(this), "cboChannel");
    // The channel list starts right after its 720-twip label and takes the rest of the frame
    // width.
    PlaceTwips(cboChannel_, kMargin + 720, 225, kFrameWidth - 720, kRowHeight);

    QGroupBox* sdk = AddFrame(0, "SDK通道", kFrameHeight[0]);
    txtDBSvrIP_ = Named(new QLineEdit(sdk), "txtDBSvrIP");
    PlaceField(sdk, txtDBSvrIP_, "账务平台数据库服务器IP：", Row(0), kFieldWidth);
    cboAcctName_[0] = Named(new QComboBox(sdk), "cboAcctName_0");
    PlaceField(sdk, cboAcctName_[0], "账务平台账套：", Row(1), kFieldWidth);

    QGroupBox* lan = AddFrame(1, "局域网云API通道", kFrameHeight[1]);
    txtAPISvrIP_ = Named(new QLineEdit(lan), "txtAPISvrIP");
    PlaceField(lan, txtAPISvrIP_, "系统管理IP：", Row(0), kFieldWidth);
    txtAPISvrPort_ = Named(new QLineEdit(lan), "txtAPISvrPort");
    PlaceField(lan, txtAPISvrPort_, "基础资料API服务端口号：", Row(1), kFieldWidth);
    cboAcctName_[1] = Named(new QComboBox(lan), "cboAcctName_1");
    PlaceField(lan, cboAcctName_[1], "账务平台账套：", Row(2), kFieldWidth);
    chkAsync_[1] = Named(new QCheckBox("后台使用异步处理", lan), "chkAsync_1");
    PlaceTwips(chkAsync_[1], kFieldLeft, Row(3), kFieldWidth, kRowHeight);

    QGroupBox* wan = AddFrame(2, "广域网云API通道", kFrameHeight[2]);
    cboeid_ = Named(new QComboBox(wan), "cboeid");
    cboeid_->setEditable(true);
    // Enter in the enterprise box edits the text only; its list is the store's.
    cboeid_->setInsertPolicy(QComboBox::NoInsert);
    // The enterprise box is narrowed by the picture width plus a 120-twip gap, so the connect
    // button fits at the right end of the field column.
    PlaceField(wan, cboeid_, "企业号：", Row(0), kFieldWidth - kPicture - 120);
    imgConnect_ = Named(new QToolButton(wan), "imgConnect");
    imgConnect_->setAutoRaise(true);
    imgConnect_->setFocusPolicy(Qt::NoFocus);
    imgConnect_->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    imgConnect_->setIconSize(QSize(Twips(kPicture), Twips(kPicture)));
    imgConnect_->setToolTip("连接");
    // Centres the button in the row: 360 + (345 - 240) / 2 = 360 + 52 = 412 twips.
    PlaceTwips(imgConnect_, kFieldLeft + kFieldWidth - kPicture, Row(0) + (kRowHeight - kPicture) / 2, kPicture,
               kPicture);
    txtclient_id_ = Named(new QLineEdit(wan), "txtclient_id");
    PlaceField(wan, txtclient_id_, "开发者应用ID：", Row(1), kFieldWidth);
    // Passes the member by reference, so AddMaskedPair stores the new entry box in
    // txtclient_secret_.
    AddMaskedPair(wan, txtclient_secret_, "txtclient_secret", "开发者应用Secret：", Row(2));
    AddMaskedPair(wan, txtauth_token_, "txtauth_token", "访问口令：", Row(3));
    cboProd_ = Named(new QComboBox(wan), "cboProd");
    PlaceField(wan, cboProd_, "产品：", Row(4), kFieldWidth);
    cboAcctName_[2] = Named(new QComboBox(wan), "cboAcctName_2");
    PlaceField(wan, cboAcctName_[2], "账务平台账套：", Row(5), kFieldWidth);
    chkAsync_[2] = Named(new QCheckBox("后台使用异步处理", wan), "chkAsync_2");
    // The asynchronous switch of this frame sits in the label column, leaving the field column of
    // the same row to the encryption switch.
    PlaceTwips(chkAsync_[2], kMargin, Row(6), kLabelWidth, kRowHeight);
    chkEncrypt_ = Named(new QCheckBox("加密传输数据", wan), "chkEncrypt");
    PlaceTwips(chkEncrypt_, kFieldLeft, Row(6), kFieldWidth, kRowHeight);

    cmdOK_ = Named(new QPushButton("确定", this), "cmdOK");
    cmdCancel_ = Named(new QPushButton("取消", this), "cmdCancel");
    // Enter belongs to the port and token boxes: no button may take it.
    for (QPushButton* button : {cmdOK_, cmdCancel_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // 180 + 6090 - 2 * 1215 - 180 = 3660; the second button then spans 5055 to 6270, which is the
    // right edge of the frames.
    const int buttonsLeft = kMargin + kFrameWidth - 2 * kButtonWidth - 180;
    // Top 0 is only a start; ChannelChanged moves both buttons below the visible frame.
    PlaceTwips(cmdOK_, buttonsLeft, 0, kButtonWidth, kButtonHeight);
    PlaceTwips(cmdCancel_, buttonsLeft + kButtonWidth + 180, 0, kButtonWidth, kButtonHeight);
    setFixedWidth(Twips(kWindowWidth));
}

// Frames start hidden and are kept at the index given, the same index ChannelChanged takes from
// the channel list's data.
QGroupBox* frmSelChannel::AddFrame(int channel, const QString& caption, int height) {
    auto* frame = Named(new QGroupBox(caption, this), QString("Frame1_%1").arg(channel));
    PlaceTwips(frame, kMargin, kFrameTop, kFrameWidth, height);
    frame->hide();
    Frame1_[channel] = frame;
    return frame;
}

void frmSelChannel::AddLabel(QGroupBox* frame, const QString& text, int top) {
    // The running count gives each label a distinct name, Label1_0, Label1_1 and so on, across all
    // frames.
    auto* label = Named(new QLabel(text, frame), QString("Label1_%1").arg(labelCount_++));
    PlaceTwips(label, kMargin, top, kLabelWidth, kRowHeight);
}

void frmSelChannel::PlaceField(QGroupBox* frame, QWidget* field, const QString& label, int top, int width) {
    AddLabel(frame, label, top);
    PlaceTwips(field, kFieldLeft, top, width, kRowHeight);
}

// The entry box holds the secret and shows it as "*"; over it lies the
// display box with the masked form, which hands over to the entry box when
// it gets the focus and takes over again when the entry box loses it.
void frmSelChannel::AddMaskedPair(QGroupBox* frame, QLineEdit*& entry, const QString& name, const QString& label,
                                  int top) {
    entry = Named(new QLineEdit(frame), name);
    EchoStars(entry);
    PlaceField(frame, entry, label, top, kFieldWidth);
    // The entry box starts hidden, so the masked display box is what shows first.
    entry->hide();
    auto* display = Named(new QLineEdit(frame), name + "_Show");
    display->setReadOnly(true);
    // Copies the geometry only after PlaceField has placed the entry box, so both boxes cover the
    // same place.
    display->setGeometry(entry->geometry());
    // Every change to the entry box, including the setText calls in Open and ConnectClicked,
    // refreshes the masked text.
    connect(entry, &QLineEdit::textChanged, display,
            [display](const QString& text) { display->setText(Q(MaskSecret(text.toStdString()))); });
    // The dialog's filter sees only these two boxes; it tells them apart by the "_Show" suffix
    // given just above.
    entry->installEventFilter(this);
    display->installEventFilter(this);
}

// The filter always passes the event on to the base class, so the boxes still get their focus
// events.
bool frmSelChannel::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box) return QDialog::eventFilter(watched, event);
    const QString name = box->objectName();
    if (event->type() == QEvent::FocusIn && name.endsWith("_Show")) {
        // chopped(5) removes "_Show" and finds the entry box by name among the dialog's children.
        auto* entry = findChild<QLineEdit*>(name.chopped(5));
        box->hide();
        entry->show();
        entry->setFocus();
        entry->selectAll();
    } else if (event->type() == QEvent::FocusOut && !name.endsWith("_Show")) {
        box->hide();
        findChild<QLineEdit*>(name + "_Show")->show();
    }
    return QDialog::eventFilter(watched, event);
}

void frmSelChannel::ConnectHandlers() {
    // activated, not currentIndexChanged: choosing the entry already shown
    // runs the change again, as a click does.
    connect(cboChannel_, &QComboBox::activated, this,
            [this] { RunShowingErrors("Tallygate.frmSelChannel.cboChannel_Click", [this] { ChannelChanged(); }); });
    // Account choices are not wrapped in RunShowingErrors; AccountChosen only reads item data.
    for (QComboBox* list : cboAcctName_) {
        connect(list, &QComboBox::activated, this, [this, list](int index) { AccountChosen(list, index); });
    }
    connect(cboProd_, &QComboBox::activated, this, [this](int index) {
        RunShowingErrors("Tallygate.frmSelChannel.cboProd_Click", [this, index] { ProductChosen(index); });
    });
    connect(txtAPISvrPort_, &QLineEdit::returnPressed, this,
            [this] { RunShowingErrors("Tallygate.frmSelChannel.txtAPISvrPort_KeyPress", [this] { PortEntered(); }); });
    // GetRouter catches its own errors and shows them with kRouterSource, so no wrapper is needed.
    connect(txtauth_token_, &QLineEdit::returnPressed, this, [this] { GetRouter(); });
    connect(imgConnect_, &QToolButton::clicked, this,
            [this] { RunShowingErrors("Tallygate.frmSelChannel.imgConnect_Click", [this] { ConnectClicked(); }); });
    connect(cmdOK_, &QPushButton::clicked, this,
            [this] { RunShowingErrors("Tallygate.frmSelChannel.cmdOK_Click", [this] { OkClicked(); }); });
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Resets what belongs to one opening; AcctList, AcctDB and the CSync carry over from earlier
// openings on this thread.
void frmSelChannel::Open() {
    state_.ProductList = Json();
    state_.ProdNetid.clear();
    state_.ProdServerUrl.clear();
    state_.Submit = false;

    EnsureStarted();
    LoadSettings();
    const CData& saved = SavedSettings();
    // Until the user picks one, the account set is the saved one: 确定 must
    // never lose a setting the user did not touch.
    if (!state_.acctDbStarted) {
        state_.AcctDB = saved.AccountDB;
        state_.acctDbStarted = true;
    }

    // Each entry carries its channel number as data; that number indexes the frame, list and
    // switch arrays elsewhere.
    cboChannel_->addItem("局域网云API通道", static_cast<int>(eLAN));
    cboChannel_->addItem("广域网云API通道", static_cast<int>(eWAN));
    const int entry = cboChannel_->findData(static_cast<int>(saved.Channel));
    // A saved channel missing from the list, such as the SDK frame's, falls back to the first
    // entry, the local-area one.
    cboChannel_->setCurrentIndex(entry < 0 ? 0 : entry);
    // Also records the channel in the working settings before the boxes are filled.
    ChannelChanged();

    txtDBSvrIP_->setText(Q(saved.DBServerIP));
    txtAPISvrIP_->setText(Q(saved.APISvrIP));
    txtAPISvrPort_->setText(Q(saved.APISvrPort));
    const QString eids = Q(ReadSetting("EIDList"));
    // KeepEmptyParts keeps blanks, so "a,,b" adds three entries, the middle one empty.
    if (!eids.isEmpty()) cboeid_->addItems(eids.split(',', Qt::KeepEmptyParts));
    // After the entries: adding them would replace the text by the first one.
    cboeid_->setEditText(Q(saved.eid));
    txtclient_id_->setText(Q(saved.client_id));
    txtclient_secret_->setText(Q(saved.client_secret));
    txtauth_token_->setText(Q(saved.auth_token));
    chkEncrypt_->setChecked(saved.isencrypt);
    // Filled from the saved switch, so that 确定 keeps it.
    chkAsync_[1]->setChecked(saved.async);
    chkAsync_[2]->setChecked(saved.async);
}

// Hides all three frames first, so only one is ever visible.
void frmSelChannel::ChannelChanged() {
    for (QGroupBox* frame : Frame1_) frame->hide();
    const int channel = cboChannel_->currentData().toInt();
    WorkingSettings().Channel = static_cast<ChannelType>(channel);
    PlaceTwips(Frame1_[channel], kMargin, kFrameTop, kFrameWidth, kFrameHeight[channel]);
    Frame1_[channel]->show();
    // The product list stays disabled until GetRouter finds products; the account list of the
    // frame stays disabled until a reload succeeds.
    if (channel == eWAN) cboProd_->setEnabled(false);
    cboAcctName_[channel]->setEnabled(false);

    // For the wide-area frame: 630 + 3615 + 200 = 4445 twips to the buttons, and an outer height
    // of 4445 + 435 + 500 = 5380 twips.
    const int buttonsTop = kFrameTop + kFrameHeight[channel] + kButtonGap;
    cmdOK_->move(cmdOK_->x(), Twips(buttonsTop));
    cmdCancel_->move(cmdCancel_->x(), Twips(buttonsTop));
    outerHeight_ = Twips(buttonsTop + kButtonHeight + kBottomGap);
    FitOuterHeight();
}

// The rule gives the outer height; the client area is that less the frame
// the platform draws around it, which is known only once the window is on
// screen (and, under a window manager, once it has framed the window).
void frmSelChannel::FitOuterHeight() {
    // The frame thickness is the outer height less the client height.
    const int frameHeight = frameGeometry().height() - geometry().height();
    // Resets only when the sum differs, so repeated show and move events do not set the height
    // again; before the first ChannelChanged outerHeight_ is 0 and nothing happens.
    if (outerHeight_ > 0 && height() + frameHeight != outerHeight_) setFixedHeight(outerHeight_ - frameHeight);
}

void frmSelChannel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitOuterHeight();
}

void frmSelChannel::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    FitOuterHeight();
}

CData frmSelChannel::BuildSettings() const {
    // Starting from the saved settings keeps every value this window does not show.
    CData settings = SavedSettings().Clone();
    settings.Channel = static_cast<ChannelType>(cboChannel_->currentData().toInt());
    settings.DBServerIP = txtDBSvrIP_->text().toStdString();
    // The account set the screen shows, else the saved one.
    if (const QComboBox* accounts = cboAcctName_[settings.Channel]; accounts->currentIndex() >= 0) {
        settings.AccountDB = accounts->currentData().toString().toStdString();
    }
    settings.APISvrIP = txtAPISvrIP_->text().toStdString();
    settings.APISvrPort = txtAPISvrPort_->text().toStdString();
    const QCheckBox* async = chkAsync_[settings.Channel];
    // chkAsync_[0] is never created and stays null, so the SDK channel always gets async false.
    settings.async = async && async->isChecked();
    // Empty until a product is chosen in this opening, because Open clears ProdServerUrl; the same
    // holds for netid below.
    settings.SSHServerIP = state_.ProdServerUrl;
    settings.eid = cboeid_->currentText().toStdString();
    settings.client_id = txtclient_id_->text().toStdString();
    settings.client_secret = txtclient_secret_->text().toStdString();
    settings.auth_token = txtauth_token_->text().toStdString();
    settings.netid = state_.ProdNetid;
    settings.isencrypt = chkEncrypt_->isChecked();
    return settings;
}

// Always returns true; failures come out as exceptions.
bool frmSelChannel::ApplySettings(bool bSave) {
    const CData settings = BuildSettings();
    if (bSave) {
        // A store that refuses the values must not leave the saved settings
        // ahead of it.
        const CData before = SavedSettings().Clone();
        SavedSettings().Paste(settings);
        try {
            SaveSettings();
        } catch (...) {
            SavedSettings().Paste(before);
            throw;
        }
    }
    // Reached only after a successful save, so a refused store leaves the working settings as they
    // were too.
    WorkingSettings().Paste(settings);
    return true;
}

void frmSelChannel::PortEntered() {
    // Checked here as well as in ReloadAccts, so the working settings are not rewritten while a
    // request waits.
    if (busy_) return;
    ApplySettings(false);
    ReloadAccts(WorkingSettings().Channel);
}

void frmSelChannel::ReloadAccts(int channel) {
    if (busy_) return;
    const BusyScope busy(busy_);
    QComboBox* list = cboAcctName_[channel];
    // The list and AcctList are emptied before the request, so a failed reload leaves no stale
    // entries.
    list->clear();
    state_.AcctList = Json();
    try {
        // Made once per thread and reused by later reloads and openings.
        if (!state_.sync) state_.sync = std::make_unique<CSync>();
        Json accounts;
        std::string error;
        if (!state_.sync->GetAcctList(&accounts, &error)) {
            // Returns before the list is enabled, so a list ChannelChanged disabled stays
            // disabled.
            ShowError(error.empty() ? kReloadFailed : error, "");
            return;
        }
        list->setEnabled(true);
        // A null answer enables an empty list and leaves AcctList null.
        if (accounts.is_null()) return;
        state_.AcctList = accounts;
        // Each entry carries its database, so what a list shows is what 确定 saves.
        for (const Json& account : accounts) {
            // at() throws when an entry lacks FAcctName; the catch below then shows the error with
            // kReloadSource.
            list->addItem(Q(ValueText(account.at("FAcctName"))), Q(MemberText(account, "FDBName")));
        }
        ShowAcctDB();
    } catch (...) {
        // Even after a failure, the lists are set back to the working account set before the error
        // shows.
        ShowAcctDB();
        ShowError("", kReloadSource);
    }
}

// Qt selects the first entry added to an empty list on its own; every list
// shows the working account set instead, or nothing when it lacks it.
void frmSelChannel::ShowAcctDB() {
    for (QComboBox* list : cboAcctName_) {
        // findData gives -1 when a list lacks the set, so that list shows nothing; every list is
        // set, so a choice in one shows in the others that hold it.
        list->setCurrentIndex(state_.AcctDB.empty() ? -1 : list->findData(Q(state_.AcctDB)));
    }
}

void frmSelChannel::AccountChosen(const QComboBox* list, int index) {
    if (index < 0) return;
    // Only the working choice changes; the saved AccountDB waits for 确定.
    state_.AcctDB = list->itemData(index).toString().toStdString();
    ShowAcctDB();
}

void frmSelChannel::ProductChosen(int index) {
    const Json& products = state_.ProductList;
    // The index matches the product array because GetRouter adds one entry per product, in order.
    if (busy_ || !products.is_array() || index < 0 || static_cast<std::size_t>(index) >= products.size()) return;
    state_.ProdNetid = MemberText(products[index], "netid");
    state_.ProdServerUrl = MemberText(products[index], "server_url");
    // Puts the product's netid and server URL into the working settings before the accounts are
    // reloaded.
    ApplySettings(false);
    ReloadAccts(WorkingSettings().Channel);
}

void frmSelChannel::GetRouter() {
    if (busy_) return;
    const BusyScope busy(busy_);
    // Clears the list and ProductList first, so a failed lookup leaves no products to choose.
    cboProd_->clear();
    state_.ProductList = Json();
    try {
        // Puts the screen's current values into the working settings before the lookup.
        ApplySettings(false);
        Json products;
        std::string error;
        if (!GetServerProducts(products, error)) {
            ShowError(error, kRouterSource);
            return;
        }
        state_.ProductList = products;
        // An empty answer shows a message, and the list stays disabled through the setEnabled call
        // below.
        if (products.empty()) ShowError(kNoProducts, "");
        for (const Json& product : products) {
            cboProd_->addItem(Q(MemberText(product, "prod_name")));
            // The user sees where the data of this product will go.
            cboProd_->setItemData(cboProd_->count() - 1, Q(MemberText(product, "server_url")), Qt::ToolTipRole);
        }
        cboProd_->setEnabled(cboProd_->count() > 0);
        // Nothing is preselected, so the user must activate an entry, and that activation runs
        // ProductChosen.
        cboProd_->setCurrentIndex(-1);
    } catch (...) {
        ShowError("", kRouterSource);
    }
}

void frmSelChannel::ConnectClicked() {
    // Modal; the connection book closes before any value is read.
    frmConnect book(this);
    book.exec();
    if (!book.Submit) return;
    const Json& info = book.Info;
    // setEditText changes only the text and adds nothing to the enterprise list.
    cboeid_->setEditText(Q(MemberText(info, "eid")));
    txtclient_id_->setText(Q(MemberText(info, "client_id")));
    txtclient_secret_->setText(Q(MemberText(info, "client_secret")));
    txtauth_token_->setText(Q(MemberText(info, "auth_token")));
}

void frmSelChannel::OkClicked() {
    // If saving throws, the exception leaves before accept, so the dialog stays open and Submit
    // stays false.
    ApplySettings(true);
    // The working account set is what was saved, also when no list showed one.
    state_.AcctDB = SavedSettings().AccountDB;
    state_.Submit = true;
    accept();
}

}  // namespace tallygate
