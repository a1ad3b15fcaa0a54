/*
 * Tests the custdata editor (frmParas) that the main window's cmdGuid button opens. It covers the
 * editor's twip layout on resize, filling it from a sample, and building a query string on cmdOK
 * that the simulator then answers. It also covers refusing text that is not JSON and reusing one
 * open editor. The fixture's main window runs over a program folder seeded with the users sample,
 * so mnuEg_1 exists both there and in the editor. Each test picks LAN or WAN working settings
 * before the editor opens, because the editor adjusts custdata to them.
 */
#include <memory>
#include <string>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "ToolContext.h"
#include "WebApi.h"
#include "WireForm.h"
#include "WidgetHelpers.h"
#include "frmMain.h"
#include "frmParas.h"

namespace tallyprobe {
namespace {

using tallygate::Json;
using tallygate::Twips;
using tallygate::test::ModalDriver;

class ParasTest : public ProbeTest {
protected:
    ParasTest() : ProbeTest(kUsersSample) {}

    // Opens the editor from the main window, as "编辑custdata..." does.
    frmParas* OpenEditor() {
        // The click does not hand back the editor, so it is looked up among the top-level widgets
        // by object name.
        Find<QPushButton>(window_, "cmdGuid")->click();
        frmParas* editor = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Only a visible frmParas counts, so an editor that was closed earlier but not yet
            // deleted is not picked up.
            if (top->objectName() == "frmParas" && top->isVisible()) editor = static_cast<frmParas*>(top);
        }
        if (!editor) throw std::runtime_error("the editor did not open");
        return editor;
    }
    std::string Paras() { return Find<QPlainTextEdit>(window_, "txtParas")->toPlainText().toStdString(); }
    // txtCustData holds the custdata JSON alone, not the whole query string held by the main
    // window's txtParas.
    static QPlainTextEdit* Editor(const frmParas* editor) { return Find<QPlainTextEdit>(*editor, "txtCustData"); }

    frmMain window_{ProgramFolder()};
};

struct Layout {
    int width;
    int height;
};

// The editor is built directly, with a bare text box as its target. The sizes are in twips, and
// 100x100 is small enough that the computed width and height go negative.
TEST_F(ParasTest, ResizingKeepsTheTextBoxAndButtonsInPlaceSkippingNegativeSizes) {
    QPlainTextEdit target;
    frmParas editor(std::make_shared<ToolContext>(ProgramFolder()), &target);
    editor.show();
    auto* text = Find<QPlainTextEdit>(editor, "txtCustData");
    auto* more = Find<QPushButton>(editor, "cmdeg");
    auto* ok = Find<QPushButton>(editor, "cmdOK");
    // For 100x100 the two 90-twip side margins already exceed the width, so the text box is
    // expected to keep the width it had before the resize.
    const Layout sizes[] = {{7545, 8850}, {12000, 8850}, {7545, 12000}, {100, 100}, {12000, 9000}};
    for (const Layout& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const QSize before = text->size();
        editor.resize(Twips(size.width), Twips(size.height));
        // Lets the resize event reach the editor's layout code before any geometry is read.
        QApplication::processEvents();
        const int w = editor.width();
        const int h = editor.height();
        // The text box spans the window less a 90-twip margin on each side; a negative result
        // leaves the old width.
        const int wantWidth = w - 2 * Twips(90) >= 0 ? w - 2 * Twips(90) : before.width();
        EXPECT_EQ(text->width(), wantWidth);
        // This button's left edge sits 1455 twips left of the text box's right edge.
        EXPECT_EQ(more->x(), Twips(90) + text->width() - Twips(1455));
        // The OK button is centred, taking its width as 1275 twips.
        EXPECT_EQ(ok->x(), (w - Twips(1275)) / 2);
        // The OK button sits 510 twips plus a 100-twip margin above the bottom edge.
        EXPECT_EQ(ok->y(), h - Twips(100) - Twips(510));
        // The text box runs from its top at 405 twips down to 100 twips above the OK button; a
        // negative height keeps the old height.
        const int wantHeight = ok->y() - Twips(100) - Twips(405);
        EXPECT_EQ(text->height(), wantHeight >= 0 ? wantHeight : before.height());
        EXPECT_EQ(text->pos(), QPoint(Twips(90), Twips(405)));
    }
}

TEST_F(ParasTest, ASampleFillsOnlyTheEditorAdjustedToTheWorkingSettings) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "WAN" : "LAN");
        wide ? UseWan() : UseLan();
        Find<QPlainTextEdit>(window_, "txtParas")->setPlainText("unchanged");
        frmParas* editor = OpenEditor();
        // This is the editor's own sample menu, not the main window's, so only the editor's text
        // should change.
        Find<QAction>(*editor, "mnuEg_1")->trigger();
        const Json custData = tallygate::ParseJson(Editor(editor)->toPlainText().toStdString());
        // The sample's AccountDB "elsewhere" is replaced by the working settings' account set.
        EXPECT_EQ(custData["AccountDB"], "RURIRA_Verova");
        EXPECT_EQ(custData["Data"].contains("DBServerIP"), !wide);
        if (!wide) {
            EXPECT_EQ(custData["Data"]["DBServerIP"], "127.0.0.1");
        }
        EXPECT_EQ(Paras(), "unchanged");
        editor->close();
    }
}

TEST_F(ParasTest, ConfirmBuildsANewQueryStringThatTheSimulatorAccepts) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "WAN" : "LAN");
        wide ? UseWan() : UseLan();
        // The main window's sample fills txtParas, so the editor then opens with that query
        // string's custdata.
        Find<QAction>(window_, "mnuEg_1")->trigger();
        frmParas* editor = OpenEditor();
        Json edited = tallygate::ParseJson(Editor(editor)->toPlainText().toStdString());
        ASSERT_TRUE(edited.is_object());
        // The query holds Chinese text and a quoted literal, so both must survive building the
        // query string.
        edited["Data"]["Sql"] = "select FName from t_user where FDept = '销售部' and FUserID < 100";
        // The one-space-indented dump spreads the JSON over several lines, and the editor must
        // accept that.
        Editor(editor)->setPlainText(QString::fromStdString(edited.dump(1)));
        ModalDriver driver;
        Find<QPushButton>(*editor, "cmdOK")->click();
        EXPECT_TRUE(driver.boxes().empty());
        // Confirming deletes the editor later rather than at once, so the test waits until no
        // frmParas is left at top level.
        EXPECT_TRUE(WaitFor([] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == "frmParas") return false;
            }
            return true;
        })) << "the editor was not deleted";
        // The custdata in the new query string must parse back to exactly the edited JSON.
        EXPECT_EQ(tallygate::ParseJson(CustDataValue(Paras())), edited);
        Find<QPushButton>(window_, "cmdSendAllParas")->click();
        EXPECT_TRUE(driver.boxes().empty());
        const QAbstractItemModel* list = Find<QAbstractItemView>(window_, "LV")->model();
        ASSERT_EQ(list->rowCount(), 1);
        // The edited query picks out one user, whose first column holds this name.
        EXPECT_EQ(list->index(0, 0).data().toString().toStdString(), "李四");
    }
}

TEST_F(ParasTest, TextThatIsNotJsonIsRefusedAndKeptAndClosingChangesNothing) {
    UseLan();
    Find<QAction>(window_, "mnuEg_1")->trigger();
    const std::string before = Paras();
    frmParas* editor = OpenEditor();
    Editor(editor)->setPlainText("{\"AccountDB\": 不是JSON");
    ModalDriver driver;
    Find<QPushButton>(*editor, "cmdOK")->click();
    // Exactly one warning box is expected, with the text and icon checked below.
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes()[0].text.toStdString(), "custdata不是有效的JSON，未生成URL参数。\r\n");
    EXPECT_EQ(driver.boxes()[0].icon, QMessageBox::Warning);
    // A refused confirm leaves the editor open and keeps the faulty text for the user to correct.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Editor(editor)->toPlainText().toStdString(), "{\"AccountDB\": 不是JSON");
    EXPECT_EQ(Paras(), before);

    // Closing without confirming must not touch the main window's query string.
    editor->close();
    EXPECT_EQ(Paras(), before);

    // An empty editor builds the query from the builder's own custdata.
    editor = OpenEditor();
    Editor(editor)->clear();
    Find<QPushButton>(*editor, "cmdOK")->click();
    const Json custData = tallygate::ParseJson(CustDataValue(Paras()));
    EXPECT_EQ(custData["AccountDB"], "RURIRA_Verova");
    // The empty Action shows that the builder's default custdata was used, not the sample's
    // GetData.
    EXPECT_EQ(custData["Data"]["Action"], "");
}

TEST_F(ParasTest, TheButtonAgainReusesTheOpenEditorWithTheNewText) {
    UseLan();
    auto* paras = Find<QPlainTextEdit>(window_, "txtParas");
    // The custdata key is written in lower case here and as CustData below, so the editor finds it
    // in either case.
    paras->setPlainText("Method=m&custdata={\"a\":1}");
    frmParas* first = OpenEditor();
    EXPECT_EQ(Editor(first)->toPlainText().toStdString(), "{\"a\":1}");
    Editor(first)->setPlainText("typed");
    paras->setPlainText("Method=m&CustData={\"b\":2}");
    frmParas* second = OpenEditor();
    // Pressing the button again reuses the same window instead of opening a second one.
    EXPECT_EQ(second, first);
    // The text typed into the open editor is replaced by the custdata now in the main window.
    EXPECT_EQ(Editor(second)->toPlainText().toStdString(), "{\"b\":2}");
    paras->setPlainText("Method=m");
    // A query string without custdata leaves the editor empty.
    EXPECT_EQ(Editor(OpenEditor())->toPlainText().toStdString(), "");
    second->close();
}

}  // namespace
}  // namespace tallyprobe
