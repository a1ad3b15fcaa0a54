#pragma once
// Geometry, fonts and names shared by every window of the library and the tool.
#include <QFont>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace tallygate {

// Window layouts are given in twips (1/1440 inch): the pixels of a length at
// the primary screen's logical dpi (15 twips a pixel at 96 dpi).
int Twips(int twips);

// Places a widget in its parent by a layout given in twips.
void PlaceTwips(QWidget* widget, int left, int top, int width, int height);

// The windows ask for "宋体"; Linux has no such font, so it maps to the CJK
// font the setup installs. Safe to call more than once.
void SubstituteCjkFonts();

// "宋体" at the given size, after the substitution above.
QFont SongtiFont(double pointSize);

// A secret entry box: one "*" a character, as the windows were designed,
// rather than the style's own dot.
void EchoStars(QLineEdit* box);

// Tests and people find every control by the name the windows give it.
template <typename W>
W* Named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace tallygate
