// The three cards of the connection manager: shown modally, filled from
// their properties, and written back only on 确定.
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Card.h"
#include "ModalDriver.h"
#include "WidgetAccess.h"
#include "WidgetHelpers.h"
#include "frmDeveloper.h"
#include "frmEnterprise.h"
#include "frmFolder.h"

namespace tallygate {
namespace {

using test::ModalDriver;

// Describes one card for the table-driven tests: the window object name that ModalDriver waits
// for, the expected caption, and how to reach the thread's card. boxes lists its line edits in
// property order, and secretBox names the masked box.
struct CardKind {
    const char* name;
    const char* caption;
    std::function<Card&()> card;
    std::vector<std::string> boxes;
    const char* secretBox;  // null when the card has none
};

const std::vector<CardKind>& Kinds() {
    // Built once. The lambdas call ThreadCard only when a test asks for the card.
    static const std::vector<CardKind> kinds{
        {"frmFolder", "文件夹", [] () -> Card& { return ThreadCard<frmFolder>(); }, {"txtFName"}, nullptr},
        {"frmEnterprise", "企业卡片", [] () -> Card& { return ThreadCard<frmEnterprise>(); },
         {"txtFName", "txteid", "txtauth_token"}, "txtauth_token"},
        {"frmDeveloper", "开发者卡片", [] () -> Card& { return ThreadCard<frmDeveloper>(); },
         {"txtFName", "txtclient_id", "txtclient_secret"}, "txtclient_secret"},
    };
    return kinds;
}

// How a showing ends.
enum class Ending { EnterInABox, ClickOK, Escape, ClickCancel, CloseBox };

struct EndingCase {
    const char* name;
    Ending ending;
    bool confirms;
};

// Ends a showing in one of five ways. EnterInABox presses Return in the first line edit that
// findChildren returns.
void End(QWidget* window, Ending ending) {
    switch (ending) {
        case Ending::EnterInABox: QTest::keyClick(window->findChildren<QLineEdit*>().front(), Qt::Key_Return); break;
        case Ending::ClickOK: QTest::mouseClick(window->findChild<QPushButton*>("cmdOK"), Qt::LeftButton); break;
        case Ending::Escape: QTest::keyClick(window, Qt::Key_Escape); break;
        case Ending::ClickCancel: QTest::mouseClick(window->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton); break;
        case Ending::CloseBox: window->close(); break;
    }
}

TEST(Cards, ShowPropertiesTakeTypedTextsOnlyWhenConfirmed) {
    const std::vector<EndingCase> endings{
        {"Enter in a text box presses 确定", Ending::EnterInABox, true},
        {"确定", Ending::ClickOK, true},
        {"Esc", Ending::Escape, false},
        {"取消", Ending::ClickCancel, false},
        {"close box", Ending::CloseBox, false},
    };
    for (const CardKind& kind : Kinds()) {
        for (const EndingCase& ending : endings) {
            SCOPED_TRACE(std::string(kind.name) + ": " + ending.name);
            Card& card = kind.card();
            std::vector<std::string> before;
            // Each property is seeded with a distinct old value, so the test can tell that the
            // dialog showed them and whether it kept them.
            for (std::size_t i = 0; i < card.Rows().size(); ++i) {
                before.push_back("旧值" + std::to_string(i));
                card.Property(i, before.back());
            }
            std::vector<std::string> shown;
            QString caption;
            bool secretMasked = false;
            ModalDriver driver;
            // Runs once the card's window comes up. It records the caption and the box texts,
            // replaces each text, checks the masking, and then ends the dialog the chosen way.
            driver.Handle(kind.name, [&](QWidget* window) {
                caption = window->windowTitle();
                for (const std::string& name : kind.boxes) {
                    auto* box = window->findChild<QLineEdit*>(QString::fromStdString(name));
                    ASSERT_NE(box, nullptr) << name;
                    shown.push_back(box->text().toStdString());
                    box->selectAll();
                    // selectAll followed by insert replaces the whole text, so each box ends up
                    // holding "新" plus its own name.
                    box->insert(QStringLiteral("新") + QString::fromStdString(name));  // QTest types only ASCII
                }
                if (kind.secretBox) {
                    const QLineEdit* secret = window->findChild<QLineEdit*>(kind.secretBox);
                    secretMasked = test::EchoesStars(secret);
                }
                End(window, ending.ending);
            });
            // Show returns only once the dialog has closed. Done confirms that the handler ran.
            card.Show(nullptr);
            ASSERT_TRUE(driver.Done());
            EXPECT_EQ(caption.toStdString(), kind.caption);
            EXPECT_EQ(shown, before);
            EXPECT_EQ(secretMasked, kind.secretBox != nullptr);
            // Submit tells whether the showing was confirmed. Only then do the properties take the
            // typed texts; otherwise the old values stay.
            EXPECT_EQ(card.Submit(), ending.confirms);
            for (std::size_t i = 0; i < kind.boxes.size(); ++i) {
                EXPECT_EQ(card.Property(i), ending.confirms ? "新" + kind.boxes[i] : before[i]);
            }
        }
    }
}

TEST(Cards, ClearEmptiesThePropertiesButNotSubmitAndEmptyBoxesAreAccepted) {
    // The enterprise card is filled and confirmed once, so the test starts from a card with values
    // and a confirmed showing.
    frmEnterprise& card = ThreadCard<frmEnterprise>();
    card.FName("演示企业");
    card.eid("100001");
    card.auth_token("demo-token");
    ModalDriver driver;
    driver.Handle("frmEnterprise", [](QWidget* window) { End(window, Ending::ClickOK); });
    card.Show(nullptr);
    ASSERT_TRUE(card.Submit());
    EXPECT_EQ(card.auth_token(), "demo-token");

    // Clear empties the properties, but Submit still reports the earlier confirmation.
    card.Clear();
    EXPECT_TRUE(card.Submit());
    std::vector<std::string> shown;
    driver.Handle("frmEnterprise", [&shown](QWidget* window) {
        for (const QLineEdit* box : window->findChildren<QLineEdit*>()) shown.push_back(box->text().toStdString());
        End(window, Ending::ClickOK);
    });
    card.Show(nullptr);
    // After Clear all three boxes show empty texts, and confirming them with nothing typed keeps
    // every property empty.
    EXPECT_EQ(shown, (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(card.Submit());
    EXPECT_EQ(card.FName() + card.eid() + card.auth_token(), "");
}

TEST(Cards, ASecondShowingShowsTheLastConfirmedValues) {
    frmDeveloper& card = ThreadCard<frmDeveloper>();
    // Clear first, so the typed "demo-client" is the only text the second showing can display.
    card.Clear();
    ModalDriver driver;
    // Two handlers are registered for the same window, and the two Show calls below meet them in
    // that order.
    driver.Handle("frmDeveloper", [](QWidget* window) {
        QTest::keyClicks(window->findChild<QLineEdit*>("txtclient_id"), "demo-client");
        End(window, Ending::ClickOK);
    });
    QString shownAgain;
    driver.Handle("frmDeveloper", [&shownAgain](QWidget* window) {
        shownAgain = window->findChild<QLineEdit*>("txtclient_id")->text();
        End(window, Ending::Escape);
    });
    card.Show(nullptr);
    card.Show(nullptr);
    EXPECT_EQ(shownAgain, "demo-client");
    // The second showing ended with Esc, so Submit is false while client_id keeps the value
    // confirmed the first time.
    EXPECT_FALSE(card.Submit());
    EXPECT_EQ(card.client_id(), "demo-client");
}

TEST(Cards, AreFixedDialogsOverTheirOwnerWithTheWidthOfTheLayout) {
    QDialog owner;
    owner.setObjectName("frmConnect");
    for (const CardKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        QSize size;
        QWidget* parent = nullptr;
        bool fixed = false;
        ModalDriver driver;
        driver.Handle(kind.name, [&](QWidget* window) {
            size = window->size();
            // The window's parent must be the owner passed to Show, and equal minimum and maximum
            // sizes mean it cannot be resized.
            parent = window->parentWidget();
            fixed = window->minimumSize() == window->maximumSize();
            End(window, Ending::Escape);
        });
        kind.card().Show(&owner);
        // All three cards have the same width, Twips(5865).
        EXPECT_EQ(size.width(), Twips(5865));
        EXPECT_EQ(parent, &owner);
        EXPECT_TRUE(fixed);
    }
}

}  // namespace
}  // namespace tallygate
