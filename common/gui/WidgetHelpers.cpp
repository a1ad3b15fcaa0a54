/*
 * Turns twip layouts into pixels at the primary screen's logical dpi and places widgets by them,
 * maps the windows' requested font onto an installed CJK font before building it, and sets entry
 * boxes to a fixed echo character.
 */
#include "WidgetHelpers.h"

#include <cmath>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStringList>

namespace tallygate {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

const QString kSongti = QStringLiteral("宋体");
const QString kCjkFont = QStringLiteral("Noto Sans CJK SC");

}  // namespace

int Twips(int twips) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 96 dpi is assumed, so 1440 twips give 96 pixels.
    const double dpi = screen ? screen->logicalDotsPerInch() : kFallbackDpi;
    // Rounds to the nearest pixel: 100 twips at 96 dpi is 6.67 pixels, giving 7.
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

void PlaceTwips(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

void SubstituteCjkFonts() {
    // The check keeps repeated calls from adding the same substitute again.
    if (!QFont::substitutes(kSongti).contains(kCjkFont)) QFont::insertSubstitution(kSongti, kCjkFont);
}

QFont SongtiFont(double pointSize) {
    SubstituteCjkFonts();
    QFont font(kSongti);
    font.setPointSizeF(pointSize);
    return font;
}

void EchoStars(QLineEdit* box) {
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

}  // namespace tallygate
