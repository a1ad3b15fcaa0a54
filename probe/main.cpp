// Tallyprobe: try every call of the Tallygate library by hand.
#include <QApplication>
#include <QCoreApplication>
#include <QCommandLineParser>

#include <new>

#include <tallygate/EventPump.h>

#include "ProgramGuard.h"
#include "WidgetHelpers.h"
#include "WindowHelpers.h"
#include "frmMain.h"

namespace {

// --help and --version answer without a display, so the options are read
// before the window system is brought up.
void ReadOptions(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tallyprobe"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLYGATE_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tallyprobe: sends sample or edited custdata, SQL queries and routing-service requests through the "
        "Tallygate library by hand.\nThe samples are read from the \"eg\" folder beside the program; at its first "
        "activation the tool starts the updater beside it and shows the channel dialog."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(core);
}

// The window and its event loop.
int RunTool(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyprobe"));
    tallygate::SubstituteCjkFonts();
    tallyprobe::InstallQtTranslations();
    // Calls keep the windows alive while they wait for their answers.
    tallygate::SetEventPump([] { QCoreApplication::processEvents(); });

    tallyprobe::frmMain window;
    window.show();
    // Without a window manager nothing activates a new window by itself.
    window.activateWindow();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    tallygate::GuardProgram("running the tool");
    try {
        ReadOptions(argc, argv);
        return RunTool(argc, argv);
    } catch (const std::bad_alloc&) {
        return tallygate::ReportOutOfMemory();
    }
}
