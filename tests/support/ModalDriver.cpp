/*
 * Answers modal windows from a 20 ms timer: each tick looks at the active modal widget, answers a
 * message box with the queued button or with OK, or hands a window with a matching object name to
 * the queued handler. Steps queued by Answer and Handle are taken only from the front of the
 * queue, so a front step whose window never appears holds back every later one. WaitUntilDone
 * pumps events until the queue is empty or the limit passes.
 */
#include "ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>

namespace tallygate::test {

// The timer belongs to this thread's event loop, so its ticks also fire inside the nested loop of
// a modal window that a click opened, which is how a click that blocks still gets its window
// answered.
ModalDriver::ModalDriver() {
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::Tick);
    timer_.start(20);
}

ModalDriver& ModalDriver::Answer(QMessageBox::StandardButton button) {
    steps_.push_back({QString(), button, nullptr});
    return *this;
}

ModalDriver& ModalDriver::Handle(const QString& objectName, Handler handler) {
    steps_.push_back({objectName, QMessageBox::NoButton, std::move(handler)});
    return *this;
}

bool ModalDriver::WaitUntilDone(int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!Done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

void ModalDriver::Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal widget that is not yet shown cannot be clicked, so it is left for a later tick.
    if (!modal || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        AnswerBox(box);
        return;
    }
    // A named window that does not match the front step, or any window when the queue is empty, is
    // left open and this tick does nothing.
    if (steps_.empty() || steps_.front().objectName != modal->objectName()) return;
    // Taken off the queue first: the handler may open further windows, and
    // this runs again inside their modal loops.
    const Handler handler = std::move(steps_.front().handler);
    steps_.pop_front();
    handler(modal);
}

void ModalDriver::AnswerBox(QMessageBox* box) {
    const QWidget* owner = box->parentWidget();
    // Every box is recorded, whether or not a step answers it, so tests can also check boxes that
    // got the default OK.
    boxes_.push_back({box->windowTitle(), box->icon(), box->text(), owner ? owner->objectName() : QString()});
    QMessageBox::StandardButton button = QMessageBox::Ok;
    // Only an Answer step, whose name is empty, is consumed here; with a Handle step at the front
    // the box gets OK and that step stays queued.
    if (!steps_.empty() && steps_.front().objectName.isEmpty()) {
        button = steps_.front().button;
        steps_.pop_front();
    }
    QAbstractButton* target = box->button(button);
    // A box without the wanted button falls back to its escape button, and with neither it is
    // rejected, so each box seen gets some answer.
    if (!target) target = box->escapeButton();
    if (target) {
        target->click();
    } else {
        box->reject();
    }
}

// Only CR LF pairs are replaced and a lone CR stays, e.g. "a\r\nb\r" becomes "a\nb\r".
QString Lf(const QString& text) {
    QString copy = text;
    return copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace tallygate::test
