#include "WindowHelpers.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include "WidgetHelpers.h"

namespace tallyprobe {

namespace {

constexpr double kToolFontPoints = 9.0;

// Runs work once, after the first event of the window that is what it waits
// for, then goes.
class OnceEvent : public QObject {
public:
    using Test = std::function<bool(QWidget& window, QEvent& event)>;
    OnceEvent(QWidget* window, Test awaited, std::function<void()> work)
        : QObject(window), window_(*window), awaited_(std::move(awaited)), work_(std::move(work)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && work_ && awaited_(window_, *event)) {
            const std::function<void()> work = std::move(work_);
            work_ = nullptr;
            window_.removeEventFilter(this);
            deleteLater();
            work();
        }
        return false;
    }

private:
    QWidget& window_;
    Test awaited_;
    std::function<void()> work_;
};

// A shown window whose frame the window manager has drawn around it.
bool Framed(const QWidget& window) { return window.isVisible() && window.frameGeometry() != window.geometry(); }

}  // namespace

QFont ToolFont() { return tallygate::SongtiFont(kToolFontPoints); }

void FixDialogWindow(QWidget* window, int width, int height) {
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setFont(ToolFont());
    window->setFixedSize(tallygate::Twips(width), tallygate::Twips(height));
}

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect KeptInside(QRect frame, const QRect& area) {
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

void CenterOnScreen(QWidget* window) {
    const QRect area = AvailableArea(*window);
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    // For a top-level window, the position is that of its frame.
    window->move(KeptInside(frame, area).topLeft());
}

void KeepOnScreen(QWidget* window) { window->move(KeptInside(window->frameGeometry(), AvailableArea(*window)).topLeft()); }

void CenterWhenShown(QWidget* window) {
    new OnceEvent(window, [](QWidget&, QEvent& event) { return event.type() == QEvent::Show; },
                  [window] {
                      CenterOnScreen(window);
                      // Not once it has been maximised meanwhile: a move would undo that.
                      WhenFramed(window, [window] {
                          if (window->windowState() == Qt::WindowNoState) CenterOnScreen(window);
                      });
                  });
}

void WhenFramed(QWidget* window, std::function<void()> then) {
    if (Framed(*window)) return then();
    // A window manager that keeps the position the program asked for sends
    // no move: the first paint or activation after mapping is when the
    // frame is there.
    new OnceEvent(window, [](QWidget& watched, QEvent& event) {
        const QEvent::Type type = event.type();
        return (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Paint ||
                type == QEvent::WindowActivate) &&
               Framed(watched);
    }, std::move(then));
}

void InstallQtTranslations(const QLocale& locale) {
    // An unset locale (C or POSIX) is the tool's own language, Chinese.
    const QLocale wanted = locale.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : locale;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(wanted, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        return;
    }
    delete translator;
}

QString Shown(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString ShownCut(const std::string& text) {
    const QStringList lines = Shown(text).split(QLatin1Char('\n'));
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString& line : lines) {
        if (line.size() <= kLongestShownLine) {
            shown.push_back(line);
            continue;
        }
        // Never half of a character outside the basic plane.
        const int cut = line.at(kLongestShownLine - 1).isHighSurrogate() ? kLongestShownLine - 1 : kLongestShownLine;
        shown.push_back(line.left(cut) +
                        QStringLiteral("……（此行共 %1 个字符，这里只显示前 %2 个）").arg(line.size()).arg(cut));
    }
    return shown.join(QLatin1Char('\n'));
}

}  // namespace tallyprobe
