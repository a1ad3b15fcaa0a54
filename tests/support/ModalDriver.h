#pragma once
// Answers the modal windows a test opens, as a user would. Arm it before the
// click that opens a window: a click whose handler waits for a request (or
// runs a modal loop) only returns after that window has been dealt with.
#include <deque>
#include <functional>
#include <vector>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tallygate::test {

class ModalDriver : public QObject {
public:
    struct Box {
        QString title;
        QMessageBox::Icon icon;
        QString text;
        QString owner;  // object name of the window that owns the box
    };
    using Handler = std::function<void(QWidget* window)>;

    // Starts watching at once, every 20 ms.
    ModalDriver();

    // The next message box is answered with this button. Boxes without an
    // answer of their own are answered with OK.
    ModalDriver& Answer(QMessageBox::StandardButton button);
    // The next modal window with this object name goes to handler, which
    // deals with it (fills it, clicks a button, closes it).
    ModalDriver& Handle(const QString& objectName, Handler handler);

    // Every message box seen so far, in order.
    const std::vector<Box>& boxes() const { return boxes_; }
    // True once every step asked for has run.
    bool Done() const { return steps_.empty(); }
    // Runs events until Done or until limitMs have passed; returns Done().
    bool WaitUntilDone(int limitMs = 10000);

private:
    struct Step {
        QString objectName;  // empty: a message box
        QMessageBox::StandardButton button = QMessageBox::Ok;
        Handler handler;
    };

    void Tick();
    void AnswerBox(QMessageBox* box);

    QTimer timer_;
    std::deque<Step> steps_;
    std::vector<Box> boxes_;
};

// CR LF as one LF: widgets show a CR LF as one break and read back LF.
QString Lf(const QString& text);

}  // namespace tallygate::test
