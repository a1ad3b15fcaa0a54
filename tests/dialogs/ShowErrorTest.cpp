/*
 * Tests ShowError, which rewrites the caller's message and source strings in place and shows them
 * together in one warning box. Called inside a catch block, it puts the current exception's text
 * before the message, and a non-empty source gains the source label. ModalDriver captures each box
 * so its title, icon, text and owner can be compared. Further tests cover the box's owner, cutting
 * long text to fit the screen while keeping it whole in the details, and showing markup as plain
 * text.
 */
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QDialog>
#include <gtest/gtest.h>

#include "BoxOnScreen.h"
#include "ModalDriver.h"
#include "ShowError.h"

namespace tallygate {
namespace {

using test::ModalDriver;

// handling selects a call from inside a catch block. wantMsg and wantSource are the strings
// expected after the call, because ShowError takes both by reference and rewrites them.
struct ShowErrorCase {
    std::string msg;
    bool handling;  // called inside a catch block
    std::string source;
    std::string wantMsg;
    std::string wantSource;
};

TEST(ShowError, CompletesTheCallersTextsAndShowsThemInAWarningBox) {
    const std::string error = "存储无法写入";
    // The cases cover all eight combinations of empty or filled message, not handling or handling,
    // and empty or filled source. For example, a filled message while handling becomes the error
    // text, CR LF, then the message.
    const ShowErrorCase cases[] = {
        {"", false, "", "", ""},
        {"", false, "Tallygate.frmSelChannel.ReloadAccts", "", "来源：Tallygate.frmSelChannel.ReloadAccts"},
        {"", true, "", error, ""},
        {"", true, "A.b.c", error, "来源：A.b.c"},
        {"没有可选产品！", false, "", "没有可选产品！", ""},
        {"没有可选产品！", false, "A.b.c", "没有可选产品！", "来源：A.b.c"},
        {"没有可选产品！", true, "", error + "\r\n没有可选产品！", ""},
        {"没有可选产品！", true, "A.b.c", error + "\r\n没有可选产品！", "来源：A.b.c"},
    };
    for (const ShowErrorCase& c : cases) {
        SCOPED_TRACE(c.msg + " | " + std::to_string(c.handling) + " | " + c.source);
        // Copies are made because ShowError rewrites the strings it is given.
        std::string msg = c.msg;
        std::string source = c.source;
        ModalDriver driver;
        if (c.handling) {
            try {
                // Thrown only so that ShowError runs while an exception is being handled, which is
                // where it takes the error text from.
                throw std::runtime_error(error);
            } catch (const std::exception&) {
                ShowError(msg, source);
            }
        } else {
            ShowError(msg, source);
        }
        EXPECT_EQ(msg, c.wantMsg);
        EXPECT_EQ(source, c.wantSource);
        ASSERT_EQ(driver.boxes().size(), 1u);
        const ModalDriver::Box& box = driver.boxes().front();
        EXPECT_EQ(box.title.toStdString(), "提示信息");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        // The box text is always the message, CR LF, then the source, even when both are empty,
        // which shows a lone CR LF.
        EXPECT_EQ(box.text.toStdString(), c.wantMsg + "\r\n" + c.wantSource);
    }
}

// The box's parent is the active window, named here so the captured owner can be checked by name.
TEST(ShowError, FixedTextsShowTheSameBoxOwnedByTheActiveWindow) {
    QDialog owner;
    owner.setObjectName("frmOwner");
    owner.show();
    owner.activateWindow();
    QApplication::setActiveWindow(&owner);
    ModalDriver driver;
    try {
        throw std::runtime_error("无法连接");
    } catch (const std::exception&) {
        ShowError("", "Tallygate.frmSelChannel.cmdOK_Click");
    }
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes().front().text.toStdString(), "无法连接\r\n来源：Tallygate.frmSelChannel.cmdOK_Click");
    EXPECT_EQ(driver.boxes().front().owner, "frmOwner");
}

// A proxy's error page where an answer was expected: three hundred lines.
QString ProxyPage() {
    // Three hundred numbered lines joined by CR LF, with no trailing break.
    QStringList lines;
    for (int i = 1; i <= 300; ++i) lines << QStringLiteral("<p>第%1行：网关超时</p>").arg(i);
    return lines.join("\r\n");
}

// Each row gives the text the box shows up to the cut mark. The proxy page keeps its first 30
// lines; an empty start on a single long line matches any beginning.
TEST(ShowError, ALongTextIsCutToFitTheScreenAndKeptWholeInTheDetails) {
    const QString source = QStringLiteral("来源：Tallygate.frmSelChannel.ReloadAccts");
    const struct {
        const char* name;
        QString message;
        QString shownStart;  // what the box shows before the cut mark
        bool cut;
    } rows[] = {
        {"short", QStringLiteral("没有可选产品！"), QStringLiteral("没有可选产品！"), false},
        {"proxy page", ProxyPage(), ProxyPage().section("\r\n", 0, 29), true},
        {"one long line", QString(100000, 'x'), QString(), true},
        {"one long line of CJK", QString(5000, QChar(0x9519)), QString(), true},
        {"characters beyond 16 bits", QString::fromUtf8("😀").repeated(3001), QString::fromUtf8("😀"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Passed by reference like the caller's own string, so the test can check afterwards that
        // it was not shortened.
        std::string msg = row.message.toStdString();
        std::string src = "Tallygate.frmSelChannel.ReloadAccts";
        const test::BoxOnScreen box = test::LookAtBox([&] { ShowError(msg, src); });
        EXPECT_EQ(box.title.toStdString(), "提示信息");
        // The caller's text stays whole; only the box shows less.
        EXPECT_EQ(QString::fromStdString(msg), row.message);
        EXPECT_LE(box.height, box.screenHeight);
        EXPECT_LE(box.heightWithDetails, box.screenHeight);
        // The cut must not split a surrogate pair. Each emoji is two UTF-16 units, so an odd cut
        // position would leave invalid text.
        EXPECT_TRUE(box.text.isValidUtf16());
        if (!row.cut) {
            EXPECT_EQ(box.text.toStdString(), (row.message + "\r\n" + source).toStdString());
            EXPECT_EQ(box.details.toStdString(), "");
            continue;
        }
        EXPECT_TRUE(box.text.startsWith(row.shownStart)) << box.text.left(200).toStdString();
        EXPECT_TRUE(box.text.endsWith("\r\n……\r\n" + source)) << box.text.right(200).toStdString();
        // The visible text stays under 2000 characters, plus room for the cut mark, the line
        // breaks and the source.
        EXPECT_LT(box.text.size(), 2000 + 10 + source.size());
        // The details box reads CR LF back as one break.
        EXPECT_EQ(test::Lf(box.details).toStdString(), test::Lf(row.message + "\r\n" + source).toStdString());
        // Opening the details makes the box taller, yet the earlier check keeps it within the
        // screen.
        EXPECT_GT(box.heightWithDetails, box.height);
    }
}

// The text is set with Qt::PlainText, so tags appear literally instead of as bold text.
TEST(ShowError, MarkupIsShownAsTypedNotRendered) {
    const test::BoxOnScreen box = test::LookAtBox([] { ShowError("<html><b>粗体</b></html>", ""); });
    EXPECT_EQ(box.text.toStdString(), "<html><b>粗体</b></html>\r\n");
    EXPECT_EQ(box.format, Qt::PlainText);
}

}  // namespace
}  // namespace tallygate
