// The channel dialog on the offscreen platform, against the real simulator
// where it fetches something.
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>
#include <tallygate/EventPump.h>

#include "CData.h"
#include "ModalDriver.h"
#include "ScratchStore.h"
#include "Settings.h"
#include "SimStoreTest.h"
#include "ThreadContext.h"
#include "WidgetAccess.h"
#include "WidgetHelpers.h"
#include "frmConnect.h"
#include "frmSelChannel.h"

namespace tallygate {
namespace {

using test::Child;
using test::Choose;
using test::Entries;
using test::Lf;
using test::ModalDriver;

const std::string kReloadFailed = "获取账套列表失败，可能是QOR移动平台中的API服务没有启动，请检查！";
const std::string kReloadSource = "来源：Tallygate.frmSelChannel.ReloadAccts";

// Writes each pair to the settings store in the map's key order. It never clears keys, so a later
// call only adds to or overwrites what earlier calls wrote.
void WriteAll(const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values) WriteSetting(key, value);
}

// Checks the frames named Frame1_0, Frame1_1 and Frame1_2 in that order and returns the name of
// the first visible one, or an empty string if none is visible. The tests expect Frame1_1 for the
// local channel and Frame1_2 for the wide-area one.
QString Visible(const QWidget& window) {
    for (int c = 0; c < 3; ++c) {
        const auto* frame = Child<QGroupBox>(window, ("Frame1_" + std::to_string(c)).c_str());
        if (frame->isVisible()) return frame->objectName();
    }
    return {};
}

// In this dialog's line edits, Return starts a reload or a lookup and does not accept the dialog,
// as the Enter and reload tests below check.
void PressEnter(QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }

TEST(frmSelChannel, OpeningFillsTheWindowFromTheStore) {
    // The rows build on one another because WriteAll never clears the store. The row with no
    // Channel key keeps Channel "2" from the row before it, so it opens on entry 1. The last two
    // rows keep EIDList "a," and eid "a". Channel "7" falls back to entry 0, the same as "0".
    const struct Row {
        std::map<std::string, std::string> store;
        int entry;
        ChannelType working;
        QString frame;
        QStringList eids;
        QString eid;
        QString secretShown;
        QString tokenShown;
        bool encrypt;
        bool async;
    } rows[] = {
        {{{"Channel", "0"}, {"EIDList", ""}, {"eid", ""}}, 0, eLAN, "Frame1_1", {}, "", "", "", false, false},
        {{{"Channel", "1"}, {"async", "True"}}, 0, eLAN, "Frame1_1", {}, "", "", "", false, true},
        {{{"Channel", "2"}, {"isencrypt", "True"}, {"async", "False"}}, 1, eWAN, "Frame1_2", {}, "", "", "", true,
         false},
        {{{"Channel", "7"}, {"isencrypt", "False"}}, 0, eLAN, "Frame1_1", {}, "", "", "", false, false},
        {{{"Channel", "2"}, {"EIDList", "a,,b"}, {"eid", "100001"}},
         1, eWAN, "Frame1_2", {"a", "", "b"}, "100001", "", "", false, false},
        {{{"EIDList", "a,"}, {"eid", "a"}}, 1, eWAN, "Frame1_2", {"a", ""}, "a", "", "", false, false},
        {{{"client_secret", "abcd1234wxyz"}, {"auth_token", "12345678"}},
         1, eWAN, "Frame1_2", {"a", ""}, "a", "abcd****wxyz", "********", false, false},
        {{{"client_secret", "一二三四五六七八九"}, {"auth_token", "a"}},
         1, eWAN, "Frame1_2", {"a", ""}, "a", "一二三四*六七八九", "*", false, false},
    };
    // Expected masks follow the shown rows. The 12-character secret keeps its first and last four
    // characters around four stars. The 9-character secret keeps four and four around one star.
    // The tokens "12345678" and "a" become all stars, eight and one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame.toStdString() + " " + row.eid.toStdString() + " " + row.secretShown.toStdString());
        WriteAll(row.store);
        // Each row gets a fresh dialog, so each opening reads the store exactly as that row left
        // it.
        frmSelChannel dialog;
        dialog.show();
        const auto* channel = Child<QComboBox>(dialog, "cboChannel");
        // Both channel entries are listed in this order whatever the store holds. The stored
        // Channel value maps to an index one lower.
        EXPECT_EQ(Entries(channel), QStringList({"局域网云API通道", "广域网云API通道"}));
        EXPECT_EQ(channel->currentIndex(), row.entry);
        EXPECT_EQ(WorkingSettings().Channel, row.working);
        EXPECT_EQ(Visible(dialog), row.frame);
        const auto* eid = Child<QComboBox>(dialog, "cboeid");
        EXPECT_EQ(Entries(eid), row.eids);
        EXPECT_EQ(eid->currentText(), row.eid);
        EXPECT_EQ(Child<QLineEdit>(dialog, "txtclient_secret_Show")->text(), row.secretShown);
        EXPECT_EQ(Child<QLineEdit>(dialog, "txtauth_token_Show")->text(), row.tokenShown);
        // The real entry fields echo stars and stay hidden. Each _Show twin sits on the same
        // rectangle and displays the mask instead.
        EXPECT_TRUE(test::EchoesStars(Child<QLineEdit>(dialog, "txtclient_secret")));
        EXPECT_TRUE(test::EchoesStars(Child<QLineEdit>(dialog, "txtauth_token")));
        EXPECT_FALSE(Child<QLineEdit>(dialog, "txtclient_secret")->isVisible());
        EXPECT_EQ(Child<QLineEdit>(dialog, "txtclient_secret_Show")->geometry(),
                  Child<QLineEdit>(dialog, "txtclient_secret")->geometry());
        EXPECT_EQ(Child<QCheckBox>(dialog, "chkEncrypt")->isChecked(), row.encrypt);
        EXPECT_EQ(Child<QCheckBox>(dialog, "chkAsync_1")->isChecked(), row.async);
        EXPECT_EQ(Child<QCheckBox>(dialog, "chkAsync_2")->isChecked(), row.async);
        // The product list is enabled only while the working channel is not the wide-area one.
        EXPECT_EQ(Child<QComboBox>(dialog, "cboProd")->isEnabled(), row.working != eWAN);
        EXPECT_EQ(Child<QComboBox>(dialog, "cboAcctName_1")->count(), 0);
        // Submit stays false until 确定 has been clicked, so opening alone never counts as a
        // confirmation.
        EXPECT_FALSE(dialog.Submit());
    }
}

// entry is the channel index. The other three values are twips, converted to pixels by Twips
// before they are compared with the geometry.
struct FrameLayout {
    int entry;
    int frameHeight;
    int buttonsTop;
    int outerHeight;
};
// The wide-area frame is 1125 twips taller than the local one (3615 against 2490). The button top
// (3320 to 4445) and the outer height (4255 to 5380) grow by the same 1125, so the window tracks
// the frame exactly.
constexpr FrameLayout kLanLayout{0, 2490, 3320, 4255};
constexpr FrameLayout kWanLayout{1, 3615, 4445, 5380};

void ExpectLayout(const frmSelChannel& dialog, const FrameLayout& layout) {
    // Entry 0 checks Frame1_1 and entry 1 checks Frame1_2.
    const QString frameName = QString("Frame1_%1").arg(layout.entry + 1);
    EXPECT_EQ(Child<QGroupBox>(dialog, frameName.toUtf8().constData())->geometry(),
              QRect(Twips(180), Twips(630), Twips(6090), Twips(layout.frameHeight)));
    EXPECT_EQ(Child<QPushButton>(dialog, "cmdOK")->y(), Twips(layout.buttonsTop));
    EXPECT_EQ(Child<QPushButton>(dialog, "cmdCancel")->y(), Twips(layout.buttonsTop));
    EXPECT_EQ(Child<QPushButton>(dialog, "cmdOK")->height(), Twips(435));
    EXPECT_EQ(dialog.frameGeometry().height(), Twips(layout.outerHeight));
}

TEST(frmSelChannel, TheFirstOpeningHasTheHeightOfItsFrame) {
    for (const FrameLayout& layout : {kLanLayout, kWanLayout}) {
        SCOPED_TRACE(layout.entry);
        // The store keeps the channel as entry plus one: "1" for local, "2" for wide-area.
        WriteSetting("Channel", std::to_string(layout.entry + 1));
        frmSelChannel dialog;
        dialog.show();
        ExpectLayout(dialog, layout);
    }
}

TEST(frmSelChannel, TheWindowFollowsTheChosenFrame) {
    WriteSetting("Channel", "1");
    frmSelChannel dialog;
    dialog.show();
    auto* channel = Child<QComboBox>(dialog, "cboChannel");
    auto* products = Child<QComboBox>(dialog, "cboProd");
    // A marker item, so the test can show later that switching channels never empties the product
    // list.
    products->addItem("留下的产品");
    // Going wide, then local, then wide again checks that the layout follows the frame in both
    // directions and not just on the first switch.
    for (const FrameLayout& step : {kWanLayout, kLanLayout, kWanLayout}) {
        SCOPED_TRACE(step.entry);
        Choose(channel, step.entry);
        ExpectLayout(dialog, step);
        const QString frameName = QString("Frame1_%1").arg(step.entry + 1);
        EXPECT_EQ(Visible(dialog), frameName);
        // The working settings take the new channel as soon as the combo changes, before any 确定.
        EXPECT_EQ(WorkingSettings().Channel, step.entry + 1);
        // After a switch, the account list of the newly shown frame is disabled until a reload
        // fills it.
        EXPECT_FALSE(Child<QComboBox>(dialog, ("cboAcctName_" + std::to_string(step.entry + 1)).c_str())->isEnabled());
    }
    // Only the switch to the wide-area frame disables the product list.
    EXPECT_FALSE(products->isEnabled());
    // Re-enabled by hand so that the next switch, back to local, can show that it enables the list
    // again and leaves the marker item in place.
    products->setEnabled(true);
    Choose(channel, 0);
    EXPECT_TRUE(products->isEnabled());
    EXPECT_EQ(products->count(), 1);
}

TEST(frmSelChannel, TheMaskedPairTakesTypingAndShowsTheMask) {
    WriteAll({{"Channel", "2"}, {"client_secret", "old"}});
    frmSelChannel dialog;
    dialog.show();
    // On the offscreen platform the focus checks below need the dialog to be the active window
    // first.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* display = Child<QLineEdit>(dialog, "txtclient_secret_Show");
    auto* entry = Child<QLineEdit>(dialog, "txtclient_secret");
    EXPECT_EQ(display->text(), "***");
    // Focusing the mask field hides it, shows the real entry in the same place and hands the focus
    // over to that entry.
    display->setFocus();
    EXPECT_TRUE(entry->isVisible());
    EXPECT_FALSE(display->isVisible());
    EXPECT_TRUE(entry->hasFocus());
    // The whole old text is selected, so typing replaces it.
    QTest::keyClicks(entry, "abcd1234wxyz");
    EXPECT_EQ(entry->text(), "abcd1234wxyz");
    // Tab leaves the entry, which hides it again and redraws the mask from the new 12-character
    // text as abcd****wxyz.
    QTest::keyClick(entry, Qt::Key_Tab);
    EXPECT_FALSE(entry->isVisible());
    EXPECT_TRUE(display->isVisible());
    EXPECT_EQ(display->text(), "abcd****wxyz");
}

TEST(frmSelChannel, EnterInTheEnterpriseBoxAddsNothingToItsList) {
    WriteAll({{"Channel", "2"}, {"EIDList", "100001,100002"}, {"eid", "100001"}});
    frmSelChannel dialog;
    dialog.show();
    auto* eid = Child<QComboBox>(dialog, "cboeid");
    // The edited text is not one of the two list items. Enter must leave the list at two items
    // while keeping the typed text as the current text.
    eid->setEditText("300003");
    PressEnter(eid);
    EXPECT_EQ(Entries(eid), QStringList({"100001", "100002"}));
    EXPECT_EQ(eid->currentText(), "300003");
}

TEST(frmSelChannel, OpenAndConfirmKeepsTheSwitchesAndEmptiesTheProduct) {
    WriteAll({{"Channel", "2"}, {"async", "True"}, {"isencrypt", "True"}, {"AccountDB", "RURIRA_Stock"}});
    // A netid is put on the saved copy so the test can show that 确定 clears it in both the saved
    // and the working settings.
    SavedSettings().netid = "net-old";
    frmSelChannel dialog;
    dialog.show();
    QTest::mouseClick(Child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog.Submit());
    EXPECT_FALSE(dialog.isVisible());
    // Both switches and the channel are written back unchanged, as "True", "True" and "2".
    EXPECT_EQ(ReadSetting("async"), "True");
    EXPECT_EQ(ReadSetting("isencrypt"), "True");
    EXPECT_EQ(ReadSetting("Channel"), "2");
    const CData& working = WorkingSettings();
    EXPECT_TRUE(working.async);
    EXPECT_EQ(working.netid, "");
    EXPECT_EQ(working.SSHServerIP, "");
    EXPECT_EQ(SavedSettings().netid, "");
}

TEST(frmSelChannel, AStoreThatRefusesTheSaveKeepsTheDialogOpen) {
    WriteAll({{"Channel", "2"}, {"eid", "100001"}});
    frmSelChannel dialog;
    dialog.show();
    Child<QComboBox>(dialog, "cboeid")->setEditText("200002");
    // From here the store refuses writes. 确定 must then raise one message box whose last line names
    // cmdOK_Click, keep the dialog open and leave eid at 100001 in both copies rather than the
    // edited 200002.
    test::BreakStore();
    ModalDriver driver;
    QTest::mouseClick(Child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_TRUE(driver.boxes().front().text.endsWith("\r\n来源：Tallygate.frmSelChannel.cmdOK_Click"))
        << driver.boxes().front().text.toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Submit());
    EXPECT_EQ(SavedSettings().eid, "100001");
    EXPECT_EQ(WorkingSettings().eid, "100001");
}

TEST(frmSelChannel, AStoreThatCannotBeReadStopsShowCfg) {
    CSync sync;
    // "abc" is not a channel number. ShowCfg must raise Error, and the dialog must not count as
    // open afterwards.
    WriteSetting("Channel", "abc");
    EXPECT_THROW(sync.ShowCfg(), Error);
    EXPECT_FALSE(frmSelChannel::IsOpen());
}

TEST(frmSelChannel, ShowCfgRefusesAnotherThreadAndASecondOpening) {
    CSync sync;
    bool raisedOffThread = false;
    // A CSync made and used on another thread raises Error from ShowCfg. The flag is read only
    // after join, so the two threads never share it while both run.
    std::thread([&] {
        try {
            CSync other;
            other.ShowCfg();
        } catch (const Error&) {
            raisedOffThread = true;
        }
    }).join();
    EXPECT_TRUE(raisedOffThread);

    bool raisedWhileOpen = false;
    ModalDriver driver;
    // While the dialog is showing, a second ShowCfg on the same object raises Error. Cancel then
    // makes the first call return false.
    driver.Handle("frmSelChannel", [&](QWidget* window) {
        EXPECT_THROW(sync.ShowCfg(), Error);
        raisedWhileOpen = true;
        QTest::mouseClick(Child<QPushButton>(*window, "cmdCancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(sync.ShowCfg());
    EXPECT_TRUE(raisedWhileOpen);
}

TEST(frmSelChannel, ShowCfgLendsAnEventPumpOnlyToAThreadWithout) {
    CSync sync;
    bool pumpWhileOpen = false;
    ModalDriver driver;
    driver.Handle("frmSelChannel", [&](QWidget* window) {
        // With no pump installed, one is available while the dialog is open, and none remains once
        // ShowCfg returns.
        pumpWhileOpen = static_cast<bool>(GetEventPump());
        window->close();
    });
    EXPECT_FALSE(sync.ShowCfg());
    EXPECT_TRUE(pumpWhileOpen);
    EXPECT_FALSE(GetEventPump());

    int hostPumpRuns = 0;
    // With a host pump installed, the open dialog still reaches it: one run is counted. After
    // ShowCfg the same pump stays installed, and calling it counts a second run.
    SetEventPump([&] { ++hostPumpRuns; });
    driver.Handle("frmSelChannel", [&](QWidget* window) {
        GetEventPump()();
        window->close();
    });
    EXPECT_FALSE(sync.ShowCfg());
    EXPECT_EQ(hostPumpRuns, 1);
    ASSERT_TRUE(GetEventPump());
    GetEventPump()();
    EXPECT_EQ(hostPumpRuns, 2);
    // Cleared so that later tests start with no pump.
    SetEventPump(nullptr);
}

TEST(frmSelChannel, APickFromTheConnectionBookFillsTheWideAreaBoxes) {
    const struct Row {
        bool submit;
        const char* info;
        QStringList shown;  // cboeid, txtclient_id, txtclient_secret, txtauth_token
    } rows[] = {
        {true, R"({"eid":"200002","auth_token":"tok-2","client_id":"cid-2","client_secret":"sec-2"})",
         {"200002", "cid-2", "sec-2", "tok-2"}},
        // A developer without an enterprise empties the enterprise and its token.
        {true, R"({"client_id":"cid-3","client_secret":"sec-3"})", {"", "cid-3", "sec-3", ""}},
        {false, "null", {"", "cid-3", "sec-3", ""}},
    };
    // Starting from eid 100001 and token tok-1, the rows run in order on the same dialog, so each
    // expectation builds on the previous pick.
    WriteAll({{"Channel", "2"}, {"eid", "100001"}, {"auth_token", "tok-1"}});
    frmSelChannel dialog;
    dialog.show();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.info);
        QString owner;
        ModalDriver driver;
        // Records the parent's name, to check that the connection book opens as a child of this
        // dialog.
        driver.Handle("frmConnect", [&](QWidget* window) {
            auto* book = static_cast<frmConnect*>(window);
            owner = book->parentWidget() ? book->parentWidget()->objectName() : QString();
            // Simulates the book's result. With submit false, the third row must leave every box
            // as the second row set it.
            book->Submit = row.submit;
            book->Info = Json::parse(row.info);
            book->close();
        });
        Child<QToolButton>(dialog, "imgConnect")->click();
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(owner, "frmSelChannel");
        EXPECT_EQ(QStringList({Child<QComboBox>(dialog, "cboeid")->currentText(),
                               Child<QLineEdit>(dialog, "txtclient_id")->text(),
                               Child<QLineEdit>(dialog, "txtclient_secret")->text(),
                               Child<QLineEdit>(dialog, "txtauth_token")->text()}),
                  row.shown);
    }
    // The connect button keeps its tooltip after all three picks.
    EXPECT_EQ(Child<QToolButton>(dialog, "imgConnect")->toolTip(), "连接");
}

class frmSelChannelSim : public test::SimStoreTest {
protected:
    // Every simulator test opens on the local channel unless the test writes otherwise.
    void SetUp() override { WriteSetting("Channel", "1"); }
};

TEST_F(frmSelChannelSim, LocalChannelFetchesChoosesAndConfirmsAnAccountSet) {
    CSync sync;
    QStringList entries;
    bool enabled = false;
    std::string chosen;
    int reselected = -1;
    ModalDriver driver;
    driver.Handle("frmSelChannel", [&](QWidget* window) {
        auto& dialog = *static_cast<frmSelChannel*>(window);
        auto* accounts = Child<QComboBox>(dialog, "cboAcctName_1");
        // Enter in the port field fetches the account sets from the simulator into cboAcctName_1
        // and enables the list.
        PressEnter(Child<QLineEdit>(dialog, "txtAPISvrPort"));
        entries = Entries(accounts);
        enabled = accounts->isEnabled();
        Choose(accounts, 1);
        // Index 1 is the stock set, so AcctDB reports RURIRA_Stock.
        chosen = dialog.AcctDB();
        // A second reload must keep index 1 selected rather than resetting the choice.
        PressEnter(Child<QLineEdit>(dialog, "txtAPISvrPort"));
        reselected = accounts->currentIndex();
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    });
    // ShowCfg returns true because 确定 was clicked. No message box may appear along the way.
    EXPECT_TRUE(sync.ShowCfg());
    EXPECT_TRUE(driver.boxes().empty());
    EXPECT_EQ(entries, QStringList({"演示账套（总账）", "演示账套（进销存）"}));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(chosen, "RURIRA_Stock");
    EXPECT_EQ(reselected, 1);
    EXPECT_EQ(ReadSetting("AccountDB"), "RURIRA_Stock");
    EXPECT_EQ(ReadSetting("Channel"), "1");
    ExpectDataReachable(sync);
}

// One opening of the dialog: what the user does before 确定, the account set
// the visible list then shows (its text, empty for none) and what 确定 saves.
struct AccountStep {
    const char* name;
    std::function<void(frmSelChannel&)> act;
    QString shown;
    std::string saved;
};

// Each step opens a fresh dialog, so it sees the store as the previous step's 确定 saved it. The
// list checked is the one for the working channel, for example cboAcctName_2 once Channel is 2.
void RunSteps(const std::vector<AccountStep>& steps) {
    for (const AccountStep& step : steps) {
        SCOPED_TRACE(step.name);
        frmSelChannel dialog;
        dialog.show();
        ModalDriver driver;
        step.act(dialog);
        // No message box may appear during a step's actions.
        EXPECT_TRUE(driver.boxes().empty());
        const auto* accounts =
            Child<QComboBox>(dialog, ("cboAcctName_" + std::to_string(WorkingSettings().Channel)).c_str());
        // An index of -1 compares as an empty string, so "no selection" and "empty list" both
        // match a shown value of "".
        EXPECT_EQ(accounts->currentIndex() < 0 ? QString() : accounts->currentText(), step.shown);
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
        EXPECT_TRUE(dialog.Submit());
        EXPECT_EQ(ReadSetting("AccountDB"), step.saved);
        EXPECT_EQ(dialog.AcctDB(), step.saved);
    }
}

void Reload(frmSelChannel& dialog) { PressEnter(Child<QLineEdit>(dialog, "txtAPISvrPort")); }

void ReloadTwice(frmSelChannel& dialog) {
    Reload(dialog);
    Reload(dialog);
}

// The routing lookup, then a product: the wide-area list is that product's.
void ChooseProduct(frmSelChannel& dialog, int product) {
    // Enter in the token field runs the routing lookup that fills cboProd. Choosing a product then
    // loads that product's account list.
    PressEnter(Child<QLineEdit>(dialog, "txtauth_token"));
    Choose(Child<QComboBox>(dialog, "cboProd"), product);
}

const QString kGeneralLedger = "演示账套（总账）";  // RURIRA_Verova
const QString kStock = "演示账套（进销存）";        // RURIRA_Stock

// Opening and confirming without a reload shows no set, yet keeps RURIRA_Stock. The set chosen in
// the sixth step survives reselecting the product and becomes the saved value for the next
// opening.
TEST_F(frmSelChannelSim, ConfirmSavesTheAccountSetTheScreenShowsFromTheFirstOpening) {
    WriteAll({{"AccountDB", "RURIRA_Stock"}, {"eid", "100001"}, {"client_id", "demo-client"},
              {"client_secret", "demo-secret"}, {"auth_token", "demo-token"}});
    RunSteps({
        {"open and confirm at once", [](frmSelChannel&) {}, "", "RURIRA_Stock"},
        {"one Enter", Reload, kStock, "RURIRA_Stock"},
        {"two Enters", ReloadTwice, kStock, "RURIRA_Stock"},
        {"a product whose list lacks the saved set",
         [](frmSelChannel& d) {
             // The switch to wide-area is saved by this step's 确定, so every later step opens on
             // the wide-area frame.
             Choose(Child<QComboBox>(d, "cboChannel"), 1);
             ChooseProduct(d, 0);
         },
         "", "RURIRA_Stock"},
        {"a product whose list has it", [](frmSelChannel& d) { ChooseProduct(d, 1); }, kStock, "RURIRA_Stock"},
        {"a choice, then the product again",
         [](frmSelChannel& d) {
             ChooseProduct(d, 1);
             auto* accounts = Child<QComboBox>(d, "cboAcctName_2");
             Choose(accounts, accounts->findText(kGeneralLedger));
             ChooseProduct(d, 1);
         },
         kGeneralLedger, "RURIRA_Verova"},
        {"open and confirm at once again", [](frmSelChannel&) {}, "", "RURIRA_Verova"},
    });
}

// With no AccountDB stored, neither one reload nor two selects anything, and 确定 saves an empty
// set.
TEST_F(frmSelChannelSim, WithNoAccountSetSavedAReloadShowsNone) {
    RunSteps({
        {"one Enter", Reload, "", ""},
        {"two Enters", ReloadTwice, "", ""},
    });
}

// A set chosen in the local list and then left hidden by switching to wide-area must not replace
// the stored RURIRA_Verova.
TEST_F(frmSelChannelSim, AnAccountSetChosenOnTheHiddenChannelIsNotSaved) {
    WriteSetting("AccountDB", "RURIRA_Verova");
    frmSelChannel dialog;
    dialog.show();
    Reload(dialog);
    Choose(Child<QComboBox>(dialog, "cboAcctName_1"), 1);
    Choose(Child<QComboBox>(dialog, "cboChannel"), 1);
    QTest::mouseClick(Child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog.Submit());
    EXPECT_EQ(ReadSetting("Channel"), "2");
    // The wide-area list shows none, so the saved set stays.
    EXPECT_EQ(ReadSetting("AccountDB"), "RURIRA_Verova");
}

TEST_F(frmSelChannelSim, AccountReloadFailuresAreShown) {
    const struct {
        const char* fault;
        std::string text;
    } rows[] = {
        {R"({"kind":"messagedetail","detail":""})", kReloadFailed + "\r\n"},
        {R"({"kind":"firewall"})", "发送请求被防火墙拦截！\r\n"},
        {R"({"kind":"messagedetail","detail":"账套服务停止"})", "账套服务停止\r\n"},
    };
    frmSelChannel dialog;
    dialog.show();
    auto* accounts = Child<QComboBox>(dialog, "cboAcctName_1");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        // Each row arms a simulator fault before the reload. An empty detail falls back to
        // kReloadFailed. Every message ends with CRLF.
        Fault(row.fault);
        ModalDriver driver;
        PressEnter(Child<QLineEdit>(dialog, "txtAPISvrPort"));
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes().front().text.toStdString(), row.text);
        // After any failure the list is empty and disabled, AcctList is null and AcctDB is empty,
        // so no set from an earlier fetch lingers.
        EXPECT_EQ(accounts->count(), 0);
        EXPECT_FALSE(accounts->isEnabled());
        EXPECT_TRUE(dialog.AcctList().is_null());
        EXPECT_EQ(dialog.AcctDB(), "");
    }
}

TEST_F(frmSelChannelSim, AnErrorRaisedDuringTheReloadNamesItsSource) {
    frmSelChannel dialog;
    dialog.show();
    // An address with an unclosed bracket makes the reload raise an error, which the dialog
    // reports with its source line.
    Child<QLineEdit>(dialog, "txtAPISvrIP")->setText("[::1");
    ModalDriver driver;
    PressEnter(Child<QLineEdit>(dialog, "txtAPISvrPort"));
    ASSERT_EQ(driver.boxes().size(), 1u);
    const QString text = driver.boxes().front().text;
    EXPECT_TRUE(text.endsWith("\r\n" + QString::fromStdString(kReloadSource))) << text.toStdString();
    // The box must hold more than CRLF plus the source, so the error's own text comes first.
    EXPECT_GT(text.size(), static_cast<int>(QString::fromStdString(kReloadSource).size() + 2));
    EXPECT_EQ(Child<QComboBox>(dialog, "cboAcctName_1")->count(), 0);
}

TEST_F(frmSelChannelSim, EnterInALineEditNeverClosesAndEscapeCancels) {
    frmSelChannel dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ModalDriver driver;
    for (const char* name : {"txtAPISvrIP", "txtAPISvrPort"}) {
        PressEnter(Child<QLineEdit>(dialog, name));
        EXPECT_TRUE(dialog.isVisible()) << name;
    }
    // Switches to wide-area so that its line edits and cboeid are visible for the Enter checks
    // that follow.
    Choose(Child<QComboBox>(dialog, "cboChannel"), 1);
    for (const char* name : {"txtclient_id", "txtauth_token"}) {
        PressEnter(Child<QLineEdit>(dialog, name));
        EXPECT_TRUE(dialog.isVisible()) << name;
    }
    PressEnter(Child<QComboBox>(dialog, "cboeid"));
    EXPECT_TRUE(dialog.isVisible());
    // Escape rejects without saving. The store keeps Channel 1, while the working settings keep
    // the wide-area switch made in the dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.Submit());
    EXPECT_EQ(ReadSetting("Channel"), "1");
    EXPECT_EQ(WorkingSettings().Channel, eWAN);
}

// Requests wait with the event loop running: a second Enter and a click on
// 确定 or 取消 arrive while the first reload waits.
TEST_F(frmSelChannelSim, ClicksDuringAWaitingReloadAreSafe) {
    const struct {
        const char* button;
        bool submitted;
    } rows[] = {{"cmdOK", true}, {"cmdCancel", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        // Each response is delayed by 1500 ms. The timers at 300 ms and 600 ms fire while the
        // first reload is still waiting, sending a second Enter and then the button click.
        Fault(R"({"kind":"delay","ms":1500})");
        CSync sync;
        int entries = -1;
        ModalDriver driver;
        driver.Handle("frmSelChannel", [&](QWidget* window) {
            auto* port = Child<QLineEdit>(*window, "txtAPISvrPort");
            auto* button = Child<QPushButton>(*window, row.button);
            // Both timers are parented to the window, so they are dropped if the window is
            // destroyed before they fire.
            QTimer::singleShot(300, window, [port] { PressEnter(port); });
            QTimer::singleShot(600, window, [button] { button->click(); });
            PressEnter(port);
            // Read after the first Enter returns. The list must hold the two fetched sets even
            // though a click arrived during the wait.
            entries = Child<QComboBox>(*window, "cboAcctName_1")->count();
        });
        // 确定 makes ShowCfg return true and 取消 makes it return false. Neither row may raise a
        // message box.
        EXPECT_EQ(sync.ShowCfg(), row.submitted);
        EXPECT_EQ(entries, 2);
        EXPECT_TRUE(driver.boxes().empty());
    }
}

}  // namespace
}  // namespace tallygate
