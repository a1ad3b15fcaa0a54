// The connection manager on the offscreen platform: the tree it builds from
// the store, editing through the cards, hand-back by double-click, backup
// and restore, and what reaches the store.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "ScratchStore.h"
#include "SampleBook.h"
#include "Settings.h"
#include "WidgetHelpers.h"
#include "frmConnect.h"
#include "frmSelChannel.h"

namespace tallygate {
namespace {

using test::kSampleBook;
using test::ModalDriver;

// kSampleBook as first opened. Developers are shown as client_id(name), enterprises as eid(name),
// and folders by name alone. A "+" marks each node that has children and starts expanded.
constexpr const char* kBookOutline =
    "demo-client(总部) [developer] +\n"
    "  华东 [folder] +\n"
    "    100001(演示企业) [enterprise]\n"
    "  100002(直属) [enterprise]\n"
    "second(二号) [developer]\n";

// Each node keeps its FID under Qt::UserRole. OutlineOf reads the type name from UserRole + 1.
std::string Key(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toString().toStdString(); }

// Depth first, two spaces per level. For example, an enterprise inside a folder of a developer is
// at level 2 and gets four spaces.
void OutlineOf(const QTreeWidgetItem* item, int level, std::string& text) {
    text += std::string(2 * static_cast<std::size_t>(level), ' ') + item->text(0).toStdString() + " [" +
            item->data(0, Qt::UserRole + 1).toString().toStdString() + "]" + (item->isExpanded() ? " +" : "") + "\n";
    for (int i = 0; i < item->childCount(); ++i) OutlineOf(item->child(i), level + 1, text);
}

// The tree as text: one node a line, indented, its picture, "+" when expanded.
std::string Outline(const QTreeWidget* tree) {
    std::string text;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) OutlineOf(tree->topLevelItem(i), 0, text);
    return text;
}

// Walks every item, collapsed ones included, and returns nullptr when no FID matches.
QTreeWidgetItem* ItemByKey(QTreeWidget* tree, const std::string& key) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (Key(*it) == key) return *it;
    }
    return nullptr;
}

// As the platform delivers one: a click, then the double-click event.
void DoubleClickNode(QTreeWidget* tree, const std::string& key) {
    // Clicks the centre of the node's visible rectangle, so the node must be within the viewport.
    const QPoint at = tree->visualItemRect(ItemByKey(tree, key)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

// Typing into a box; QTest types only ASCII, so other text is inserted at
// the cursor as the keyboard would.
void Type(QLineEdit* box, const QString& text) { box->insert(text); }

// Fills the card's boxes in order and confirms or cancels it.
ModalDriver::Handler FillCard(std::vector<QString> texts, bool confirm = true) {
    // Texts are typed into the card's line edits in findChildren order, which these tests take to
    // be the card's field order. The card is then closed with OK or Cancel.
    return [texts, confirm](QWidget* card) {
        const QList<QLineEdit*> boxes = card->findChildren<QLineEdit*>();
        for (std::size_t i = 0; i < texts.size(); ++i) Type(boxes.at(static_cast<qsizetype>(i)), texts[i]);
        QTest::mouseClick(card->findChild<QPushButton*>(confirm ? "cmdOK" : "cmdCancel"), Qt::LeftButton);
    };
}

// Each test owns one manager window. Replacing window_ destroys the previous window, and tree_
// points into the current one.
class frmConnectTest : public testing::Test {
protected:
    // Opens the manager on the stored book, shown but not modal, so the test
    // can look at it between steps.
    void Open(const std::string& stored) {
        // Stores the book text first; OpenAsStored opens on whatever is stored without writing
        // anything.
        WriteSetting("WANConnect", stored);
        OpenAsStored();
    }
    void OpenAsStored() {
        window_ = std::make_unique<frmConnect>(nullptr);
        window_->show();
        // The tree is found by its object name. The assertion only leaves this helper, so callers
        // go on even if it fails.
        tree_ = window_->findChild<QTreeWidget*>("TV");
        ASSERT_NE(tree_, nullptr);
    }
    void Trigger(const char* action) {
        QAction* found = window_->findChild<QAction*>(action);
        ASSERT_NE(found, nullptr) << action;
        found->trigger();
    }
    bool Enabled(const char* action) { return window_->findChild<QAction*>(action)->isEnabled(); }
    void Select(const std::string& key) {
        QTreeWidgetItem* item = ItemByKey(tree_, key);
        ASSERT_NE(item, nullptr) << key;
        // Clicks the node like a user would, then checks that the current item really moved to it.
        QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualItemRect(item).center());
        ASSERT_EQ(Selected(), key);
    }
    void DoubleClick(const std::string& key) { DoubleClickNode(tree_, key); }
    std::string Selected() const { return tree_->currentItem() ? Key(tree_->currentItem()) : "<none>"; }

    std::unique_ptr<frmConnect> window_;
    QTreeWidget* tree_ = nullptr;
};

struct TreeCase {
    const char* name;
    std::string stored;
    std::string outline;
    std::string selected;
};

// New folder and new enterprise are enabled only while a node is selected; new developer is
// enabled always. In the third row, a record of unknown type gets no node, and its folder moves up
// to the top level and becomes the first node.
TEST_F(frmConnectTest, TheTreeShowsTheStoredBookWithTheFirstNodeSelected) {
    const std::vector<TreeCase> cases{
        {"empty book", "{}", "", "<none>"},
        {"nested folders and enterprises", kSampleBook, kBookOutline, "D1"},
        {"unknown type: no node, its children at the top level",
         R"({"clients":[{"FID":"U1","FType":"group","folders":[{"FID":"F9","FType":"folder","FName":"孤儿",)"
         R"("enterprises":[{"FID":"E9","FType":"enterprise","FName":"e","eid":"9"}]}]}]})",
         "孤儿 [folder] +\n  9(e) [enterprise]\n", "F9"},
    };
    for (const TreeCase& row : cases) {
        SCOPED_TRACE(row.name);
        ModalDriver driver;
        Open(row.stored);
        EXPECT_EQ(Outline(tree_), row.outline);
        EXPECT_EQ(Selected(), row.selected);
        EXPECT_EQ(Enabled("newfolder"), row.selected != "<none>");
        EXPECT_EQ(Enabled("newenterprise"), row.selected != "<none>");
        EXPECT_TRUE(Enabled("newdeveloper"));
        EXPECT_TRUE(driver.boxes().empty());
        EXPECT_EQ(window_->windowTitle().toStdString(), "广域网通道连接");
        // Submit stays false and Info stays null until a double-click hands an entry back.
        EXPECT_FALSE(window_->Submit);
        EXPECT_TRUE(window_->Info.is_null());
    }
}

// "clients" holds an object instead of a list. The raw text is kept under WANConnect_damaged and
// one box says so. Closing then stores an empty client list and leaves the saved copy as it was.
TEST_F(frmConnectTest, ADamagedBookIsSavedAsideAndReportedOnce) {
    ModalDriver driver;
    Open(R"({"clients":{"FID":"D1"}})");
    EXPECT_EQ(Outline(tree_), "");
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes()[0].title.toStdString(), "提示信息");
    EXPECT_EQ(driver.boxes()[0].text.toStdString(), "连接簿数据无法读取，原内容已另存为WANConnect_damaged。\r\n");
    EXPECT_EQ(ReadSetting("WANConnect_damaged"), R"({"clients":{"FID":"D1"}})");
    window_->close();
    EXPECT_EQ(ReadSetting("WANConnect"), R"({"clients":[]})");
    EXPECT_EQ(ReadSetting("WANConnect_damaged"), R"({"clients":{"FID":"D1"}})");
}

// The IDs of the text in order, each replaced by "<ID>".
std::vector<std::string> TakeIds(std::string& text) {
    // Generated FIDs are K, a 14-digit part and a 4-digit counter. The two parts are grouped so
    // the counter can be read separately.
    static const std::regex id("K(\\d{14})(\\d{4})");
    std::vector<std::string> ids;
    // Collected in order of appearance in the stored text, which is the order the creation check
    // below relies on.
    for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it) ids.push_back(it->str());
    text = std::regex_replace(text, id, "<ID>");
    return ids;
}

// Builds a book through the cards alone, starting from an empty one. Each new node becomes the
// current item, and the next "new" command uses that item as its container.
TEST_F(frmConnectTest, EditingThroughTheCardsBuildsTheStoredBookInCreationOrder) {
    Open("{}");
    ModalDriver driver;
    driver.Handle("frmDeveloper", FillCard({"总部", "demo-client", "demo-secret"}));
    Trigger("newdeveloper");
    EXPECT_EQ(tree_->currentItem()->text(0).toStdString(), "demo-client(总部)");
    EXPECT_TRUE(Enabled("newfolder"));

    driver.Handle("frmFolder", FillCard({"华东"}));
    Trigger("newfolder");  // into the selected developer
    driver.Handle("frmEnterprise", FillCard({"演示企业", "100001", "demo-token"}));
    Trigger("newenterprise");  // into the new folder, now selected
    driver.Handle("frmFolder", FillCard({"上海"}));
    Trigger("newfolder");  // the enterprise is selected: into its folder
    // Kept to select the Shanghai folder again after other nodes have been added.
    const std::string shanghai = Selected();

    // An enterprise right under a developer has no container: the add
    // buttons, which could do nothing, are disabled.
    Select(Key(tree_->topLevelItem(0)));
    driver.Handle("frmEnterprise", FillCard({"直属", "100002", "tok2"}));
    Trigger("newenterprise");
    EXPECT_EQ(tree_->currentItem()->text(0).toStdString(), "100002(直属)");
    EXPECT_FALSE(Enabled("newfolder"));
    EXPECT_FALSE(Enabled("newenterprise"));
    EXPECT_TRUE(Enabled("newdeveloper"));

    // A cancelled card changes nothing.
    Select(shanghai);
    EXPECT_TRUE(Enabled("newfolder"));
    const std::string before = Outline(tree_);
    bool cardShown = false;
    // Closing the card window, rather than pressing Cancel, must also count as cancelling.
    driver.Handle("frmFolder", [&cardShown](QWidget* card) {
        cardShown = true;
        card->close();
    });
    Trigger("newfolder");
    EXPECT_TRUE(cardShown);
    // The queued handler was used, so the card really opened before being closed.
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(Outline(tree_), before);

    // The tree lists the folder 上海 before the enterprise 100001 inside 华东, even though the
    // enterprise was created first.
    EXPECT_EQ(Outline(tree_),
              "demo-client(总部) [developer] +\n"
              "  华东 [folder] +\n"
              "    上海 [folder]\n"
              "    100001(演示企业) [enterprise]\n"
              "  100002(直属) [enterprise]\n");
    window_->close();
    // TakeIds swaps each generated FID for "<ID>", so the rest of the stored text can be compared
    // literally.
    std::string stored = ReadSetting("WANConnect");
    const std::vector<std::string> ids = TakeIds(stored);
    EXPECT_EQ(stored,
              R"({"clients":[{"FID":"<ID>","FType":"developer","FName":"总部","client_id":"demo-client","client_secret":"demo-secret",)"
              R"("folders":[{"FID":"<ID>","FType":"folder","FName":"华东","enterprises":[)"
              R"({"FID":"<ID>","FType":"enterprise","FName":"演示企业","eid":"100001","auth_token":"demo-token"}],)"
              R"("folders":[{"FID":"<ID>","FType":"folder","FName":"上海"}]}],)"
              R"("enterprises":[{"FID":"<ID>","FType":"enterprise","FName":"直属","eid":"100002","auth_token":"tok2"}]}]})");
    // The stored order is the creation order here: developer, folder, its
    // enterprise, its folder, the developer's enterprise.
    ASSERT_EQ(ids.size(), 5u);
    // For each consecutive pair of IDs: if the 14-digit part repeats, the counter is one higher,
    // otherwise it restarts at 1. For example, counters 0001, 0002 share one 14-digit part, and a
    // new part starts again at 0001.
    const std::vector<std::string>& created = ids;
    for (std::size_t i = 1; i < created.size(); ++i) {
        const bool sameSecond = created[i].substr(1, 14) == created[i - 1].substr(1, 14);
        const int counter = std::stoi(created[i].substr(15));
        EXPECT_EQ(counter, sameSecond ? std::stoi(created[i - 1].substr(15)) + 1 : 1) << created[i];
    }
}

// The enterprise card opens with its current name, eid and token, in that order. Return in the
// name box confirms the edit, E1 stays selected and its label follows the new name. A cancelled
// developer card changes nothing.
TEST_F(frmConnectTest, ModifyShowsTheRecordInItsCardAndWritesItBack) {
    Open(kSampleBook);
    Select("E1");
    std::vector<QString> shown;
    ModalDriver driver;
    driver.Handle("frmEnterprise", [&shown](QWidget* card) {
        for (QLineEdit* box : card->findChildren<QLineEdit*>()) shown.push_back(box->text());
        QLineEdit* name = card->findChild<QLineEdit*>("txtFName");
        name->selectAll();
        Type(name, "苏州");
        QTest::keyClick(name, Qt::Key_Return);
    });
    Trigger("mnuModify");
    EXPECT_EQ(shown, (std::vector<QString>{"演示企业", "100001", "demo-token"}));
    EXPECT_EQ(Selected(), "E1");
    EXPECT_EQ(tree_->currentItem()->text(0).toStdString(), "100001(苏州)");

    Select("D2");
    driver.Handle("frmDeveloper", FillCard({"改"}, false));
    Trigger("mnuModify");
    EXPECT_EQ(tree_->currentItem()->text(0).toStdString(), "second(二号)");
    window_->close();
    std::string expected = kSampleBook;
    // The stored book is the sample with only that one name replaced, so the field order survives
    // editing.
    expected.replace(expected.find("演示企业"), std::string("演示企业").size(), "苏州");
    EXPECT_EQ(ReadSetting("WANConnect"), expected);
}

// Delete on the selected first node asks first. Cancel keeps the tree; OK removes the developer
// with its folder and enterprises, and the selection moves to D2.
TEST_F(frmConnectTest, DeleteAsksFirstAndTakesTheWholeSubtree) {
    Open(kSampleBook);
    ModalDriver driver;
    // Answer sets the button that the next question box is given.
    driver.Answer(QMessageBox::Cancel);
    QTest::keyClick(tree_, Qt::Key_Delete);
    EXPECT_EQ(Outline(tree_), kBookOutline);
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes()[0].title.toStdString(), "删除");
    EXPECT_EQ(driver.boxes()[0].icon, QMessageBox::Question);
    EXPECT_EQ(driver.boxes()[0].text.toStdString(), "确定要删除 demo-client(总部) 吗？");

    driver.Answer(QMessageBox::Ok);
    QTest::keyClick(tree_, Qt::Key_Delete);
    EXPECT_EQ(Outline(tree_), "second(二号) [developer]\n");
    EXPECT_EQ(Selected(), "D2");
    window_->close();
    EXPECT_EQ(ReadSetting("WANConnect"), R"({"clients":[{"FID":"D2","FType":"developer","FName":"二号","client_id":"second","client_secret":"s2"}]})");
}

// A right-button press opens the menu but leaves the selection where it was. The menu's delete
// therefore acts on F1 and not on the node that was pressed.
TEST_F(frmConnectTest, TheRightButtonOpensTheMenuWithoutMovingTheSelection) {
    Open(kSampleBook);
    Select("F1");
    QMenu* menu = window_->findChild<QMenu*>("mnu_Opt");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "菜单");
    // Only a press is sent; that alone must show the menu.
    QTest::mousePress(tree_->viewport(), Qt::RightButton, {}, tree_->visualItemRect(ItemByKey(tree_, "D2")).center());
    EXPECT_EQ(Selected(), "F1");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(window_->findChild<QAction*>("mnuDel")->shortcut(), QKeySequence(Qt::Key_Delete));
    menu->hide();

    ModalDriver driver;
    driver.Answer(QMessageBox::Ok);
    Trigger("mnuDel");
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes()[0].text.toStdString(), "确定要删除 华东 吗？");
    EXPECT_EQ(ItemByKey(tree_, "E1"), nullptr);
    EXPECT_NE(ItemByKey(tree_, "D2"), nullptr);
}

struct HandBackCase {
    const char* key;
    const char* info;
};

// A developer hands back its credentials, and so does a folder, taking them from its developer. An
// enterprise adds its own eid and token to its developer's credentials, whether it sits in a
// folder or directly under the developer.
TEST_F(frmConnectTest, ADoubleClickHandsTheEntryBackStoresTheBookAndCloses) {
    const std::vector<HandBackCase> cases{
        {"D1", R"({"client_id":"demo-client","client_secret":"demo-secret"})"},
        {"F1", R"({"client_id":"demo-client","client_secret":"demo-secret"})"},
        {"E1", R"({"eid":"100001","auth_token":"demo-token","client_id":"demo-client","client_secret":"demo-secret"})"},
        {"E2", R"({"eid":"100002","auth_token":"tok2","client_id":"demo-client","client_secret":"demo-secret"})"},
    };
    for (const HandBackCase& row : cases) {
        SCOPED_TRACE(row.key);
        // The leading space makes the stored text differ from what the window writes, so the final
        // check proves the book was written again when the window closed.
        Open(std::string(" ") + kSampleBook);  // not as the window writes it
        DoubleClick(row.key);
        EXPECT_TRUE(window_->Submit);
        EXPECT_EQ(window_->Info.dump(), row.info);
        EXPECT_FALSE(window_->isVisible());
        // The window is accepted and hidden, not merely closed.
        EXPECT_EQ(window_->result(), QDialog::Accepted);
        EXPECT_EQ(ReadSetting("WANConnect"), kSampleBook);
    }
}

TEST_F(frmConnectTest, TheChannelDialogTakesWhatADoubleClickOnAFolderHandsBack) {
    // The eid and token start non-empty, so it can be seen that handing back a folder empties
    // them.
    for (const auto& [key, value] : {std::pair{"Channel", "2"}, {"eid", "100001"}, {"auth_token", "tok-1"},
                                     {"WANConnect", kSampleBook}}) {
        WriteSetting(key, value);
    }
    frmSelChannel dialog;
    dialog.show();
    ModalDriver driver;
    // imgConnect opens the manager modally, and this handler double-clicks F1 inside it.
    driver.Handle("frmConnect", [](QWidget* window) { DoubleClickNode(window->findChild<QTreeWidget*>("TV"), "F1"); });
    dialog.findChild<QToolButton*>("imgConnect")->click();
    EXPECT_TRUE(driver.Done());
    // A folder hands back its developer alone: the enterprise and its token are emptied.
    EXPECT_EQ(dialog.findChild<QComboBox*>("cboeid")->currentText(), "");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("txtclient_id")->text(), "demo-client");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("txtclient_secret")->text(), "demo-secret");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("txtauth_token")->text(), "");
}

TEST_F(frmConnectTest, ADoubleClickWithNothingToHandBackKeepsTheWindowOpen) {
    // A folder with no developer above it has nothing to hand back, so the window stays open and
    // unsubmitted.
    Open(R"({"clients":[{"FID":"F1","FType":"folder","FName":"无主"}]})");
    DoubleClick("F1");
    EXPECT_FALSE(window_->Submit);
    EXPECT_TRUE(window_->Info.is_null());
    EXPECT_TRUE(window_->isVisible());
}

// Backup copies the stored book under WANConnect_backup. Restore then brings back the tree that
// the delete changed.
TEST_F(frmConnectTest, BackupThenRestoreGivesBackTheSameTree) {
    Open(kSampleBook);
    ModalDriver driver;
    Trigger("backup");
    EXPECT_EQ(ReadSetting("WANConnect_backup"), kSampleBook);
    driver.Answer(QMessageBox::Ok);
    Select("D2");
    QTest::keyClick(tree_, Qt::Key_Delete);
    ASSERT_NE(Outline(tree_), kBookOutline);
    Trigger("restore");
    EXPECT_EQ(Outline(tree_), kBookOutline);
    // Three boxes: backup done, the delete question answered with Ok, and restore done.
    ASSERT_EQ(driver.boxes().size(), 3u);
    for (const std::size_t i : {0u, 2u}) {
        EXPECT_EQ(driver.boxes()[i].title.toStdString(), "Tallygate");
        EXPECT_EQ(driver.boxes()[i].icon, QMessageBox::NoIcon);
    }
    EXPECT_EQ(driver.boxes()[0].text.toStdString(), "备份完成！");
    EXPECT_EQ(driver.boxes()[2].text.toStdString(), "恢复完成！");
    // Restoring reaches the store on closing.
    WriteSetting("WANConnect", "{}");
    window_->close();
    EXPECT_EQ(ReadSetting("WANConnect"), kSampleBook);
}

// With no backup stored, restore shows a warning and both the tree and the store stay as they
// were.
TEST_F(frmConnectTest, RestoreWithoutABackupChangesNothingAndSaysSo) {
    Open(kSampleBook);
    ModalDriver driver;
    Trigger("restore");
    EXPECT_EQ(Outline(tree_), kBookOutline);
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes()[0].title.toStdString(), "提示信息");
    EXPECT_EQ(driver.boxes()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(driver.boxes()[0].text.toStdString(), "没有可还原的备份！\r\n");
    window_->close();
    EXPECT_EQ(ReadSetting("WANConnect"), kSampleBook);
}

// With the store broken, the failed backup and the failed write on closing each raise a box named
// after their own source. The window hides anyway.
TEST_F(frmConnectTest, AStoreThatCannotBeWrittenIsReportedAndTheWindowStillCloses) {
    Open(kSampleBook);
    test::BreakStore();
    ModalDriver driver;
    Trigger("backup");
    window_->close();
    EXPECT_FALSE(window_->isVisible());
    ASSERT_EQ(driver.boxes().size(), 2u);
    EXPECT_TRUE(driver.boxes()[0].text.endsWith("\r\n来源：Tallygate.frmConnect.Toolbar1_ButtonMenuClick"))
        << driver.boxes()[0].text.toStdString();
    EXPECT_TRUE(driver.boxes()[1].text.endsWith("\r\n来源：Tallygate.frmConnect.Form_Unload"))
        << driver.boxes()[1].text.toStdString();
    // Makes the store writable again for the tests that follow.
    test::MendStore();
}

TEST_F(frmConnectTest, ABookThatCouldNotBeReadIsNeverWrittenBackInThatOpening) {
    Open(kSampleBook);
    window_->close();  // the thread's book object has held the sample since
    test::BreakStore();
    ModalDriver driver;
    // Reopened while the store cannot be read: one box, a single note node that cannot be selected
    // or used, and every command disabled.
    OpenAsStored();
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_TRUE(driver.boxes()[0].text.endsWith("\r\n来源：Tallygate.frmConnect.Form_Load"))
        << driver.boxes()[0].text.toStdString();
    ASSERT_EQ(Outline(tree_), "连接簿无法读取，本次打开不能修改。 []\n");
    EXPECT_EQ(tree_->topLevelItem(0)->flags(), Qt::NoItemFlags);
    for (const char* command : {"newfolder", "newenterprise", "newdeveloper", "backup", "restore", "mnuModify", "mnuDel"}) {
        EXPECT_FALSE(Enabled(command)) << command;
    }

    // Readable again, with another book: whatever the user tries now, that
    // book stays as it is.
    test::MendStore();
    // A different, readable book is stored now. Every action below must leave it untouched and
    // must write no backup.
    const std::string stored =
        R"({"clients":[{"FID":"D9","FType":"developer","FName":"现在的","client_id":"now","client_secret":"s9"}]})";
    WriteSetting("WANConnect", stored);
    bool cardShown = false;
    driver.Handle("frmDeveloper", [&cardShown](QWidget* card) {
        cardShown = true;
        FillCard({"新", "new-client", "new-secret"})(card);
    });
    Trigger("newdeveloper");
    Trigger("backup");
    Trigger("restore");
    // Double-clicking the note node must hand nothing back.
    const QPoint note = tree_->visualItemRect(tree_->topLevelItem(0)).center();
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, note);
    QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, note);
    QTest::keyClick(tree_, Qt::Key_Delete);
    window_->close();
    EXPECT_FALSE(cardShown);
    EXPECT_FALSE(window_->Submit);
    // Still only the box raised when the window opened; no action added one.
    EXPECT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(ReadSetting("WANConnect"), stored);
    // ReadSetting returns the given default when the key does not exist, so "<absent>" means no
    // backup was ever written.
    EXPECT_EQ(ReadSetting("WANConnect_backup", "<absent>"), "<absent>");

    // The next opening shows the stored book.
    OpenAsStored();
    EXPECT_EQ(Outline(tree_), "now(现在的) [developer]\n");
}

// NestedBook(254) puts F254 at 3 + 2 × 254 = 511 levels. A folder inside it adds a "folders" list
// and the folder itself, reaching 513 levels, past the 512 limit. The addition is refused and the
// selection, the tree and the store stay unchanged.
TEST_F(frmConnectTest, AnAdditionTheBookCouldNotBeReadBackWithIsRefused) {
    // F254 sits 511 levels deep: a child of it would be the 513th level.
    const std::string stored = test::NestedBook(254);
    Open(stored);
    ModalDriver driver;
    driver.Handle("frmFolder", FillCard({"再深一层"}));
    // Too far right to click: reached as the keyboard reaches it.
    tree_->setCurrentItem(ItemByKey(tree_, "F254"));
    ASSERT_TRUE(Enabled("newfolder"));
    Trigger("newfolder");
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_TRUE(driver.boxes()[0].text.startsWith("连接簿的层次超过512层")) << driver.boxes()[0].text.toStdString();
    EXPECT_EQ(Selected(), "F254");
    EXPECT_EQ(ItemByKey(tree_, "F254")->childCount(), 0);
    window_->close();
    EXPECT_EQ(ReadSetting("WANConnect"), stored);
}

// The window opens at 4470 by 5475 twips. The tree keeps a 45-twip margin on the left and right,
// 360 twips above and 60 below. A size too small for those margins leaves the tree's last geometry
// in place.
TEST_F(frmConnectTest, TheTreeFollowsTheWindowSize) {
    Open(kSampleBook);
    EXPECT_EQ(window_->size(), QSize(Twips(4470), Twips(5475)));
    window_->resize(640, 480);
    const QRect expected(Twips(45), Twips(360), 640 - 2 * Twips(45), 480 - Twips(360) - Twips(60));
    EXPECT_EQ(tree_->geometry(), expected);
    window_->resize(Twips(45), Twips(200));  // no room for a tree: ignored
    EXPECT_EQ(tree_->geometry(), expected);
}

}  // namespace
}  // namespace tallygate
