/*
 * Tests the login dialog and the detail card. RunLogin opens a frmLogin under a ModalDriver whose
 * handler checks the empty, focused password box, types a case's text and then, in a later
 * callback, submits or dismisses it one of five ways; if the dialog is still visible after that,
 * it records what it sees and cancels. The login tests compare each outcome with the expected
 * result and with the one message box a wrong password must raise, and check that a stored or
 * terminal-set password replaces the default. The detail-card test checks rows stacked 385 twips
 * apart, the picture's height and the scroll bar's range and steps.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "ShellRun.h"
#include "WidgetAccess.h"
#include "WidgetHelpers.h"
#include "frmDetail.h"
#include "frmLogin.h"

namespace tallyprobe {
namespace {

using tallygate::Twips;
using tallygate::test::ModalDriver;

// The ways a case submits or dismisses the login box; the trace prints the numeric value, Button
// as 0 through CloseBox as 4.
enum class Way { Button, Enter, Escape, Cancel, CloseBox };

// One attempt: the text typed, how it is submitted, and what LoginSucceeded must return
// afterwards.
struct LoginCase {
    QString typed;
    Way way;
    bool succeeded;
};

// What happened to one opening of the login box.
struct LoginRun {
    bool succeeded = false;
    bool stayedOpen = false;  // a wrong password kept the dialog open
    // True when, after the wrong-password box, the focus is back in the password box with all of
    // the typed text selected.
    bool selectedAfterBox = false;
    // Every message box the driver recorded during this one opening.
    std::vector<ModalDriver::Box> boxes;
};

// exec blocks until the dialog closes; the handler runs once the dialog is up, so the result and
// the boxes are read only after the whole exchange is over.
LoginRun RunLogin(const LoginCase& c) {
    LoginRun run;
    ModalDriver driver;
    frmLogin login(nullptr);
    driver.Handle("frmLogin", [&](QWidget* window) {
        auto* password = window->findChild<QLineEdit*>("txtPassword");
        // The dialog must open with an empty password box that already has the focus.
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_EQ(window->focusWidget(), password);
        // The box is empty, so inserting at the cursor leaves exactly the case's text in it.
        password->insert(c.typed);
        // Out of the driver's own tick, so that it can answer the box a
        // wrong password opens.
        Later([&run, &c, window, password] {
            switch (c.way) {
            case Way::Button: window->findChild<QPushButton*>("cmdOK")->click(); break;
            case Way::Enter: QTest::keyClick(password, Qt::Key_Return); break;
            case Way::Escape: QTest::keyClick(password, Qt::Key_Escape); break;
            case Way::Cancel: window->findChild<QPushButton*>("cmdCancel")->click(); break;
            case Way::CloseBox: window->close(); break;
            }
            // Once the action has returned, any wrong-password box has been shown and answered; a
            // dialog that is gone means it accepted or was dismissed.
            if (!window->isVisible()) return;
            run.stayedOpen = true;
            run.selectedAfterBox = window->focusWidget() == password && password->selectedText() == c.typed;
            // Cancel closes the dialog that a wrong password left open, so exec can return.
            window->findChild<QPushButton*>("cmdCancel")->click();
        });
    });
    login.exec();
    run.succeeded = login.LoginSucceeded();
    run.boxes = driver.boxes();
    EXPECT_TRUE(driver.Done());
    return run;
}

TEST(frmLogin, AcceptsOnlyTheExactPasswordAndAsksAgainAfterAWrongOne) {
    // The exact default password succeeds by button or Enter; a changed letter case, a trailing
    // space or an empty box fail, and Cancel, the close box and Escape fail even with the right
    // text.
    const LoginCase cases[] = {
        {"brostel$9071", Way::Button, true},   {"brostel$9071", Way::Enter, true},
        {"Brostel$9071", Way::Button, false},  {"brostel$9071 ", Way::Enter, false},
        {"", Way::Button, false},              {"brostel$9071", Way::Cancel, false},
        {"brostel$9071", Way::CloseBox, false}, {"brostel$9071", Way::Escape, false},
    };
    for (const LoginCase& c : cases) {
        // The typed text is bracketed so that a trailing space shows in the trace.
        SCOPED_TRACE("[" + c.typed.toStdString() + "] way " + std::to_string(static_cast<int>(c.way)));
        const LoginRun run = RunLogin(c);
        EXPECT_EQ(run.succeeded, c.succeeded);
        // Only a failing text submitted by button or Enter counts as wrong: {"", Button} is wrong,
        // while the right text with Cancel fails without being wrong.
        const bool wrong = !c.succeeded && (c.way == Way::Button || c.way == Way::Enter);
        EXPECT_EQ(run.stayedOpen, wrong);
        EXPECT_EQ(run.selectedAfterBox, wrong);
        // An assertion, so that boxes[0] below is read only when the box exists.
        ASSERT_EQ(run.boxes.size(), wrong ? 1u : 0u);
        if (wrong) {
            EXPECT_EQ(run.boxes[0].title.toStdString(), "登录");
            EXPECT_EQ(run.boxes[0].text.toStdString(), "无效的密码，请重试!");
            EXPECT_EQ(run.boxes[0].icon, QMessageBox::NoIcon);
            EXPECT_EQ(run.boxes[0].owner, "frmLogin");
        }
    }
}

TEST(frmLogin, TheStoredPasswordReplacesTheDefault) {
    // The stored value must come back through HiddenPagePassword before the dialog is tried with
    // it.
    tallygate::SettingsStore().Write(tallygate::kStoreApp, "Tallyprobe", "HiddenPagePassword", "换了的密码 1");
    EXPECT_EQ(HiddenPagePassword(), "换了的密码 1");
    // With a stored password, the default no longer opens the page.
    EXPECT_FALSE(RunLogin({"brostel$9071", Way::Button, false}).succeeded);
    EXPECT_TRUE(RunLogin({"换了的密码 1", Way::Button, true}).succeeded);
}

// Set with the command line, the password typed at a terminal: the terminal
// never shows it, and the login takes it.
TEST(frmLogin, ThePasswordSetAtATerminalIsNeverShownAndOpensThePage) {
    // Non-ASCII text with a space, so the terminal must pass both through intact.
    const std::string password = "终端里的密码 2";
    const std::string key = "Tallyprobe.HiddenPagePassword";
    // The value "-" makes the command prompt for it; the run waits for the prompt and answers with
    // the password and a carriage return, as Enter at a terminal sends.
    const ShellRun run = RunAtTerminal({TALLYGATE_PROGRAM, "config", "set", key, "-"}, key + ": ", password + "\r");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find(key + ": "), std::string::npos) << run.out;
    // The prompt must appear, but no part of the typed password may be echoed.
    EXPECT_EQ(run.out.find("密码"), std::string::npos) << run.out;
    EXPECT_EQ(HiddenPagePassword(), password);
    EXPECT_TRUE(RunLogin({QString::fromStdString(password), Way::Button, true}).succeeded);
}

TEST(frmLogin, LayoutAndAltPFocusThePasswordBox) {
    frmLogin login(nullptr);
    login.show();
    QApplication::setActiveWindow(&login);
    EXPECT_EQ(login.windowTitle().toStdString(), "登录");
    // Sizes are given in twips and converted with Twips before comparing with pixels.
    EXPECT_EQ(login.size(), QSize(Twips(3750), Twips(1365)));
    EXPECT_FALSE(login.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    auto* password = login.findChild<QLineEdit*>("txtPassword");
    EXPECT_TRUE(tallygate::test::EchoesStars(password));
    EXPECT_EQ(password->geometry(), QRect(Twips(945), Twips(135), Twips(2325), Twips(345)));
    EXPECT_TRUE(login.findChild<QPushButton*>("cmdOK")->isDefault());
    auto* cancel = login.findChild<QPushButton*>("cmdCancel");
    cancel->setFocus();
    // Starting from Cancel proves that Alt+P moves the focus rather than finding it already there.
    QTest::keyClick(&login, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(login.focusWidget(), password);
}

// Rows added to the card, whether the scroll bar must show, and its expected maximum in twips.
struct DetailCase {
    int rows;
    bool bar;
    int maximum;
};

TEST(frmDetail, StacksOneRowPerColumnAndScrollsInTwips) {
    // The picture is 385 twips per row plus 385, and the visible height works out to 7770: 19 rows
    // give 7700, no bar; 20 rows give 8085, a maximum of 315; 200 rows give 77385 − 7770 = 69615.
    const DetailCase cases[] = {{3, false, 0}, {19, false, 0}, {20, true, 315}, {200, true, 385 * 200 + 385 - 7770}};
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.rows);
        frmDetail card(nullptr);
        for (int n = 1; n <= c.rows; ++n) card.Add(QString("F%1").arg(n), QString("值%1").arg(n));
        card.show();
        for (int n = 1; n <= c.rows; ++n) {
            auto* text = card.findChild<QLineEdit*>(QString("Text1_%1").arg(n));
            auto* label = card.findChild<QLabel*>(QString("Label1_%1").arg(n));
            ASSERT_TRUE(text && label);
            // Row n sits at 385·n twips, so row 1 starts at 385, below the hidden Label1_0.
            EXPECT_EQ(text->y(), Twips(385 * n));
            EXPECT_EQ(text->text(), QString("值%1").arg(n));
            // The label adds a full-width colon after the field name.
            EXPECT_EQ(label->text(), QString("F%1：").arg(n));
            EXPECT_TRUE(text->isVisible() && label->isVisible());
        }
        EXPECT_FALSE(card.findChild<QLabel*>("Label1_0")->isVisible());
        // No control exists past the last row added.
        EXPECT_EQ(card.findChild<QLineEdit*>(QString("Text1_%1").arg(c.rows + 1)), nullptr);
        auto* picture = card.findChild<QWidget*>("Picture1");
        EXPECT_EQ(picture->y(), 0);
        EXPECT_EQ(picture->height(), Twips(385 * c.rows + 285 + 100));
        auto* bar = card.findChild<QScrollBar*>("VScroll1");
        EXPECT_EQ(bar->isVisible(), c.bar);
        if (!c.bar) continue;
        EXPECT_EQ(bar->maximum(), c.maximum);
        // The bar counts in twips: a step is one row, 385, and a page ten rows, 3850.
        EXPECT_EQ(bar->singleStep(), 385);
        EXPECT_EQ(bar->pageStep(), 3850);
        EXPECT_EQ(bar->value(), 0);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // The maximum can be below a step: with 20 rows the step stops at 315.
        EXPECT_EQ(bar->value(), std::min(385, c.maximum));
        // The picture moves up by the bar's value converted from twips to pixels.
        EXPECT_EQ(picture->y(), -Twips(bar->value()));
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // After a page step, 20 rows stay at 315, while 200 rows reach 385 + 3850 = 4235.
        EXPECT_EQ(bar->value(), std::min(385 + 3850, c.maximum));
        bar->setValue(c.maximum);
        EXPECT_EQ(picture->y(), -Twips(c.maximum));
    }
}

}  // namespace
}  // namespace tallyprobe
