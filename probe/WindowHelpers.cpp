/*
 * Implements the shared window helpers: the tool's font, fixed dialog sizing given in twips,
 * centring a window on its screen, and turning system text into what a text box shows.
 */
#include "WindowHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "WidgetHelpers.h"

namespace tallyprobe {

namespace {

constexpr double kToolFontPoints = 9.0;

}  // namespace

QFont ToolFont() { return tallygate::SongtiFont(kToolFontPoints); }

void FixDialogWindow(QWidget* window, int width, int height) {
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setFont(ToolFont());
    window->setFixedSize(tallygate::Twips(width), tallygate::Twips(height));
}

// Uses the primary screen when the window has none yet, and leaves the window where it is if there
// is no screen at all. The frame, including the title bar, is centred on the screen's available
// area.
void CenterOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// Only CR LF pairs become LF; a lone CR is left as it is.
QString Shown(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace tallyprobe
