#pragma once
// Placement and handler helpers shared by the tool's windows.
#include <string>

#include <QFont>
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

// Moves a window to the middle of its screen.
void CenterOnScreen(QWidget* window);

// A text of the system (CR LF line breaks) as a text box shows it.
QString Shown(const std::string& text);

}  // namespace tallyprobe
