// Opens the kit's channel dialog; exit status 0 when the user confirmed it,
// 1 when the dialog was cancelled.
#include <iostream>

#include <QApplication>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    try {
        tallygate::CSync sync;
        return sync.ShowCfg() ? 0 : 1;
    } catch (const tallygate::Error& e) {
        std::cerr << "choose_channel: " << e.what() << '\n';
        return 2;
    }
}
