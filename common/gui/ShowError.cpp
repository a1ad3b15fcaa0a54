#include "ShowError.h"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QString>

namespace tallygate {

namespace {

// The description of the exception the caller is handling, if any.
bool CurrentErrorText(std::string& description) {
    const std::exception_ptr current = std::current_exception();
    if (!current) return false;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        description.clear();
    }
    return true;
}

// A message of readable size; anything longer is cut and left whole to the
// box's details.
constexpr qsizetype kShownLines = 30;
constexpr qsizetype kShownCharacters = 2000;
const QString kCutMark = QStringLiteral("\r\n……");

// Where line number `lines` of the text ends; its length when it has fewer.
qsizetype EndOfLines(const QString& text, qsizetype lines) {
    qsizetype at = -1;
    for (qsizetype line = 0; line < lines; ++line) {
        at = text.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0) return text.size();
    }
    return at;
}

// The text within its line and character limits, marked when something was
// left out. A cut never splits a character made of two UTF-16 units.
QString Shortened(const QString& text, qsizetype maxLines, qsizetype maxCharacters) {
    qsizetype keep = std::min(EndOfLines(text, maxLines), maxCharacters);
    if (keep >= text.size()) return text;
    if (keep > 0 && text.at(keep).isLowSurrogate()) --keep;
    QString cut = text.left(keep);
    if (cut.endsWith(QLatin1Char('\r'))) cut.chop(1);
    return cut + kCutMark;
}

// The warning box, never taller than its screen: a text that still does not
// fit after the cut to readable size (long lines wrap on a narrow screen) is
// cut further once the box knows its size. Room is kept for the details.
class WarningBox : public QMessageBox {
public:
    WarningBox(const QString& message, const QString& source)
        : QMessageBox(QMessageBox::Warning, QStringLiteral("提示信息"), QString(), QMessageBox::Ok,
                      QApplication::activeWindow()),
          message_(message),
          source_(source) {
        // Text from outside (an answer's HTML page) is shown as it is, never rendered.
        setTextFormat(Qt::PlainText);
        ShowMessage(Shortened(message_, kShownLines, kShownCharacters));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        qsizetype characters = shown_.size();
        while (TooTall() && characters > 1) {
            characters /= 2;
            ShowMessage(Shortened(message_, kShownLines, characters));
        }
    }

private:
    void ShowMessage(const QString& message) {
        shown_ = message;
        setText(shown_ + QStringLiteral("\r\n") + source_);
        if (shown_ != message_ && detailedText().isEmpty()) setDetailedText(message_ + QStringLiteral("\r\n") + source_);
    }

    bool TooTall() const {
        constexpr int kDetailsRoom = 160;  // the details box and its button row, once opened
        const QScreen* where = screen();
        if (!where) return false;
        const int frame = frameGeometry().height() - geometry().height();
        return height() + frame + (detailedText().isEmpty() ? 0 : kDetailsRoom) > where->availableGeometry().height();
    }

    QString message_;
    QString source_;
    QString shown_;
};

}  // namespace

void ShowError(std::string& sMsg, std::string& sSource) {
    std::string description;
    const bool handling = CurrentErrorText(description);
    if (sMsg.empty()) {
        sMsg = description;
    } else if (handling) {
        sMsg = description + "\r\n" + sMsg;
    }
    if (!sSource.empty()) sSource = "来源：" + sSource;

    WarningBox box(QString::fromStdString(sMsg), QString::fromStdString(sSource));
    box.exec();
}

void RunShowingErrors(const std::string& sSource, const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        ShowError("", sSource);
    }
}

void ShowError(const std::string& sMsg, const std::string& sSource) {
    std::string message = sMsg;
    std::string source = sSource;
    ShowError(message, source);
}

}  // namespace tallygate
