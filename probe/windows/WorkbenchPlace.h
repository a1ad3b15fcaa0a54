#pragma once
// Where the workbench stands. Shown for the first time in a run, it goes
// where it was when the last run left it; else beside the main window where
// all of it is on the screen, to the right before the left; else, when
// neither side has room, it docks in the window. Its place and size are kept
// in the settings store whenever it or the main window closes.
#include <optional>

#include <QObject>
#include <QRect>

class QDockWidget;
class QMainWindow;

namespace tallyprobe {

class WorkbenchPlace : public QObject {
public:
    // Watches both; lives as long as the workbench.
    WorkbenchPlace(QMainWindow& window, QDockWidget& workbench);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    bool Restore();
    void Dock();
    void Save() const;

    QMainWindow& window_;
    QDockWidget& workbench_;
    bool placed_ = false;
};

// The frame of a workbench width wide and as tall as the window's frame,
// right of that frame or else left of it, all of it inside area; none when
// neither side has the room.
std::optional<QRect> SpotBeside(const QRect& windowFrame, int width, const QRect& area);

}  // namespace tallyprobe
