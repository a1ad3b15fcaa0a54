#pragma once
// Placement and handler helpers shared by the tool's windows.
#include <functional>
#include <string>

#include <QString>

class QWidget;

namespace tallyprobe {

// Places a widget in its parent by a layout given in twips.
void PlaceTwips(QWidget* widget, int left, int top, int width, int height);

// Gives a window a fixed client area given in twips, the tool's font and the
// look of a fixed dialog border: no minimise or maximise box.
void FixDialogWindow(QWidget* window, int width, int height);

// Moves a window to the middle of its screen.
void CenterOnScreen(QWidget* window);

// A text of the system (CR LF line breaks) as a text box shows it.
QString Shown(const std::string& text);

// Runs a handler so that nothing it raises reaches Qt's event loop: an
// exception is shown with ShowError, its description and the source
// "Tallyprobe.<window>.<handler>".
void RunShowingErrors(const std::string& sSource, const std::function<void()>& work);

}  // namespace tallyprobe
