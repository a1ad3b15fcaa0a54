// Stands for the user of a working run in tests that need the run as a
// process of its own (to kill it from outside): runs the updater as the
// executable named by the first argument and confirms its update window as
// soon as it shows.
#include "ModMain.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) return 2;
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == "frmMain") modal->close();
    });
    confirm.start(10);
    return ModMain::Main(QString::fromLocal8Bit(argv[1]), {});
}
