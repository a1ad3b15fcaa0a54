#pragma once
// Placement and handler helpers shared by the tool's windows.
#include <functional>
#include <string>

#include <QFont>
#include <QLocale>
#include <QRect>
#include <QString>

#include "ShowError.h"
#include "WidgetHelpers.h"

class QWidget;

namespace tallyprobe {

using tallygate::PlaceTwips;
using tallygate::RunShowingErrors;

// The tool's windows use 宋体 at 9 points.
QFont ToolFont();

// Gives a window a fixed client area given in twips, the tool's font and the
// look of a fixed dialog border: no minimise or maximise box.
void FixDialogWindow(QWidget* window, int width, int height);

// The available area (without panels) of the screen the window is on.
QRect AvailableArea(const QWidget& window);

// The frame moved so that all of it lies in area; a frame larger than the
// area keeps its top left corner inside.
QRect KeptInside(QRect frame, const QRect& area);

// Moves a window so that its frame is in the middle of the available area
// of its screen, no part of it off that area.
void CenterOnScreen(QWidget* window);

// Moves a window back inside the available area of its screen.
void KeepOnScreen(QWidget* window);

// Centres the window when it is first shown, when its layout has given it
// its size, and again once the window manager has framed it: only then is
// the frame's size, and so its true middle, known. Later showings keep the
// place the user gave it.
void CenterWhenShown(QWidget* window);

// Runs then once, when the window manager has put its frame around the
// window; at once when that has already happened.
void WhenFramed(QWidget* window, std::function<void()> then);

// Qt's own translations (standard buttons, file choosers, dialogs) for the
// locale, with zh_CN when the locale names no language, so that no "OK" or
// "Cancel" stands beside the tool's Chinese labels. Installed into the
// application, which owns them.
void InstallQtTranslations(const QLocale& locale = QLocale::system());

// A text of the system (CR LF line breaks) as a text box shows it.
QString Shown(const std::string& text);

// A diagnostic text as its text box shows it: each line longer than
// kLongestShownLine characters is cut there, with a note of its length. A
// text box takes seconds to lay out a line of megabytes (a large answer),
// and nobody reads it there.
inline constexpr int kLongestShownLine = 16384;
QString ShownCut(const std::string& text);

}  // namespace tallyprobe
