// Where the tool's windows stand on a real X server with a window manager
// (scripts/test.sh runs these under Xvfb at 1366x768 with openbox): the main
// window centred and whole on the screen, the enlarged answer list filling
// the screen and Escape bringing the window back, the workbench entirely on
// the screen and where it was left last time. Elsewhere they are skipped:
// without a window manager nothing frames, places or maximises a window.
#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "ProbeFixture.h"
#include "WidgetHelpers.h"
#include "Workbench.h"
#include "frmMain.h"

namespace tallyprobe {
namespace {

std::string Shown(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

class WindowPlacementTest : public ProbeTest {
protected:
    WindowPlacementTest() : ProbeTest(kUsersSample) {}

    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs an X server with a window manager (scripts/test.sh starts Xvfb and openbox)";
        }
    }

    // Shown and framed by the window manager, its first placement done: it
    // frames and places a window before it maps it, and the window is
    // exposed once mapped.
    void Open(frmMain& window) const {
        ShowMain(window, false);
        ASSERT_TRUE(WaitFor([&window] { return window.windowHandle()->isExposed() && Frame(window) != window.geometry(); }));
        QTest::qWait(200);
    }

    static QRect Area(const QWidget& window) { return window.screen()->availableGeometry(); }
    // The frame as the window manager last drew it. QWidget::frameGeometry
    // keeps the border widths it read at the window's last move or resize,
    // and the window manager may change them just after one (it drops the
    // border of a maximised window); the window's own handle reads them anew.
    static QRect Frame(const QWidget& window) {
        const QWindow* handle = window.windowHandle();
        return handle ? handle->frameGeometry() : window.frameGeometry();
    }
};

TEST_F(WindowPlacementTest, TheMainWindowOpensCentredOnTheScreenAndWhollyOnIt) {
    frmMain window(ProgramFolder());
    Open(window);
    const QRect area = Area(window);
    ASSERT_EQ(area.size(), QSize(1366, 768)) << "the test script's screen";
    // On a busy machine the window manager may map the window before the
    // window's own move to the centre reaches it; it follows that move then.
    const auto centred = [&] {
        const QRect frame = Frame(window);
        return area.contains(frame) && std::abs(frame.center().x() - area.center().x()) <= 1 &&
               std::abs(frame.center().y() - area.center().y()) <= 1;
    };
    EXPECT_TRUE(WaitFor(centred)) << Shown(Frame(window)) << " should stand in the middle of " << Shown(area);
}

TEST_F(WindowPlacementTest, EnlargingTheListFillsTheScreenAndEscapeRestoresSizeAndPlace) {
    frmMain window(ProgramFolder());
    Open(window);
    const QRect normalInside = window.geometry();
    const QSize normalSize = window.size();
    auto* list = Find<QTableView>(window, "LV");
    const QRect normalList = list->geometry();
    const QRect area = Area(window);

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(WaitFor([&] { return Frame(window) == area; }))
        << Shown(Frame(window)) << " should fill " << Shown(area);
    EXPECT_TRUE(window.isMaximized());
    const QWidget* client = Find<QWidget>(window, "client");
    EXPECT_EQ(list->geometry(), client->rect());
    EXPECT_GT(list->width(), area.width() - 20);
    EXPECT_GT(list->height(), area.height() - 100);

    // The window manager draws a restored window's frame anew: its inside is what comes back.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !window.isMaximized() && window.geometry() == normalInside; }))
        << Shown(window.geometry()) << " should be back at " << Shown(normalInside);
    EXPECT_TRUE(WaitFor([&] { return area.contains(Frame(window)); })) << Shown(Frame(window));
    EXPECT_EQ(window.minimumSize(), normalSize);
    EXPECT_EQ(window.maximumSize(), normalSize);
    EXPECT_EQ(list->geometry(), normalList);
}

TEST_F(WindowPlacementTest, TheWorkbenchWithNoRoomBesideTheWindowDocksAndAllOfBothStayOnTheScreen) {
    frmMain window(ProgramFolder());
    Open(window);
    auto* workbench = Find<Workbench>(window, "Workbench");
    Find<QAction>(window, "mnuWorkbench")->trigger();
    ASSERT_TRUE(WaitFor([&] { return workbench->isVisible(); }));
    QTest::qWait(300);
    const QRect area = Area(window);
    EXPECT_FALSE(workbench->isFloating()) << "1366 px leave no 600 px beside a window 890 px wide";
    EXPECT_TRUE(area.contains(Frame(window))) << Shown(Frame(window));
    const QRect bench(workbench->mapToGlobal(QPoint(0, 0)), workbench->size());
    EXPECT_TRUE(area.contains(bench)) << Shown(bench);
    EXPECT_GT(workbench->width(), 300);
    // The window's own controls keep their size beside it.
    EXPECT_EQ(Find<QWidget>(window, "client")->size(), QSize(tallygate::Twips(13320), tallygate::Twips(9795)));
}

TEST_F(WindowPlacementTest, TheWorkbenchComesBackWhereItWasLeftAndNeverOffTheScreen) {
    const QRect left(120, 90, 520, 600);
    {
        frmMain window(ProgramFolder());
        Open(window);
        auto* workbench = Find<Workbench>(window, "Workbench");
        Find<QAction>(window, "mnuWorkbench")->trigger();
        ASSERT_TRUE(WaitFor([&] { return workbench->isVisible(); }));
        workbench->setFloating(true);
        workbench->setGeometry(left);
        ASSERT_TRUE(WaitFor([&] { return workbench->geometry() == left; })) << Shown(workbench->geometry());
        window.close();
    }
    {
        frmMain window(ProgramFolder());
        Open(window);
        auto* workbench = Find<Workbench>(window, "Workbench");
        Find<QAction>(window, "mnuWorkbench")->trigger();
        EXPECT_TRUE(WaitFor([&] { return workbench->isVisible() && workbench->geometry() == left; }))
            << Shown(workbench->geometry());
        EXPECT_TRUE(workbench->isFloating());
        // Moved half off the screen by hand and closed: the next run brings it back whole.
        workbench->move(1100, 500);
        ASSERT_TRUE(WaitFor([&] { return workbench->pos() == QPoint(1100, 500); }));
        workbench->hide();
    }
    frmMain window(ProgramFolder());
    Open(window);
    auto* workbench = Find<Workbench>(window, "Workbench");
    Find<QAction>(window, "mnuWorkbench")->trigger();
    ASSERT_TRUE(WaitFor([&] { return workbench->isVisible(); }));
    const QRect area = Area(window);
    EXPECT_TRUE(WaitFor([&] { return area.contains(Frame(*workbench)); })) << Shown(Frame(*workbench));
    EXPECT_EQ(workbench->size(), left.size());
}

}  // namespace
}  // namespace tallyprobe
