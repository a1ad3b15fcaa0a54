#include "WorkbenchPlace.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <QDockWidget>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QStringList>
#include <QStyle>

#include "Settings.h"
#include "SettingsStore.h"
#include "WidgetHelpers.h"
#include "WindowHelpers.h"

namespace tallyprobe {

namespace {

constexpr int kWorkbenchWidth = 9000;
constexpr std::string_view kSection = "Tallyprobe";
constexpr std::string_view kPlaceKey = "WorkbenchPlace";
constexpr std::string_view kDocked = "docked";

std::optional<std::string> SavedPlace() {
    return tallygate::SettingsStore::ForThisThread().Read(tallygate::kStoreApp, kSection, kPlaceKey);
}

void SavePlace(const std::string& place) {
    tallygate::SettingsStore::ForThisThread().Write(tallygate::kStoreApp, kSection, kPlaceKey, place);
}

// "left,top,width,height" of the workbench's inside, as Save writes it.
std::optional<QRect> ReadRect(const std::string& text) {
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inside = window.geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

}  // namespace

std::optional<QRect> SpotBeside(const QRect& windowFrame, int width, const QRect& area) {
    const QRect right(windowFrame.right() + 1, windowFrame.top(), width, windowFrame.height());
    if (area.contains(right)) return right;
    const QRect left(windowFrame.left() - width, windowFrame.top(), width, windowFrame.height());
    if (area.contains(left)) return left;
    return std::nullopt;
}

WorkbenchPlace::WorkbenchPlace(QMainWindow& window, QDockWidget& workbench)
    : QObject(&workbench), window_(window), workbench_(workbench) {
    workbench.installEventFilter(this);
    window.installEventFilter(this);
    // Closed by the user. Not a hide event: a workbench being destroyed is
    // hidden too, and is no longer one to ask where it stands.
    connect(&workbench, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (placed_ && !visible && workbench_.isHidden()) Save();
    });
    // Floated again by the user, it may be as large as they like.
    connect(&workbench, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating) workbench_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    });
}

bool WorkbenchPlace::eventFilter(QObject* watched, QEvent* event) {
    // Placed as it is about to appear, so it never shows anywhere else first.
    if (watched == &workbench_ && event->type() == QEvent::Show && !placed_) {
        placed_ = true;
        Place();
    } else if (placed_ && watched == &window_ && event->type() == QEvent::Close) {
        Save();
    }
    return false;
}

void WorkbenchPlace::Place() {
    if (Restore()) return;
    const QMargins frame = FrameMargins(window_);
    const std::optional<QRect> spot = SpotBeside(window_.frameGeometry(),
                                                 tallygate::Twips(kWorkbenchWidth) + frame.left() + frame.right(),
                                                 AvailableArea(window_));
    if (!spot) return Dock();
    // Its frame, once drawn, is taken to be like the main window's.
    workbench_.setGeometry(spot->marginsRemoved(frame));
    WhenFramed(&workbench_, [this] { KeepOnScreen(&workbench_); });
}

bool WorkbenchPlace::Restore() {
    const std::optional<std::string> saved = SavedPlace();
    if (!saved) return false;
    if (*saved == kDocked) {
        Dock();
        return true;
    }
    std::optional<QRect> rect = ReadRect(*saved);
    if (!rect) return false;
    // The screen may be smaller than the one it was saved on.
    rect->setSize(rect->size().boundedTo(AvailableArea(window_).size()));
    workbench_.setGeometry(*rect);
    KeepOnScreen(&workbench_);
    WhenFramed(&workbench_, [this] { KeepOnScreen(&workbench_); });
    return true;
}

void WorkbenchPlace::Dock() {
    // The window of fixed size takes the size the dock asks for: no wider
    // than the screen leaves beside the window, no taller than the window.
    const int separator = window_.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &window_);
    const int room = AvailableArea(window_).width() - window_.frameGeometry().width() - separator;
    workbench_.setMaximumSize(std::max(room, workbench_.minimumSizeHint().width()),
                              std::max(window_.centralWidget()->height(), workbench_.minimumSizeHint().height()));
    workbench_.setFloating(false);
    window_.layout()->activate();
    KeepOnScreen(&window_);
}

void WorkbenchPlace::Save() const {
    if (!workbench_.isFloating()) return SavePlace(std::string(kDocked));
    const QRect inside = workbench_.geometry();
    SavePlace(QStringLiteral("%1,%2,%3,%4")
                  .arg(inside.left())
                  .arg(inside.top())
                  .arg(inside.width())
                  .arg(inside.height())
                  .toStdString());
}

}  // namespace tallyprobe
