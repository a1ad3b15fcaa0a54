#pragma once
// How a message box sits on its screen: its texts and its outer height,
// before and after its details are opened.
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace tallygate::test {

struct BoxOnScreen {
    QString title;
    QString text;
    QString details;
    Qt::TextFormat format = Qt::AutoText;
    int screenHeight = 0;
    int height = 0;             // frame included
    int heightWithDetails = 0;  // the same with the details open; 0 when it has none
};

// Runs open, which shows one message box, and looks at that box once it is
// up; then closes it with OK.
inline BoxOnScreen LookAtBox(const std::function<void()>& open) {
    BoxOnScreen look;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        timer.stop();
        look = {box->windowTitle(), box->text(), box->detailedText(), box->textFormat(),
                box->screen()->availableGeometry().height(), box->frameGeometry().height(), 0};
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) != QMessageBox::ActionRole) continue;
            button->click();
            look.heightWithDetails = box->frameGeometry().height();
        }
        box->button(QMessageBox::Ok)->click();
    });
    timer.start(20);
    open();
    return look;
}

}  // namespace tallygate::test
