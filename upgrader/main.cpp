/*
 * Entry point of the updater. It answers --help and --version before a QApplication exists.
 * Otherwise it hands the executable path and the remaining arguments to ModMain::Main, whose
 * result becomes the exit status.
 */
#include "ModMain.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <new>

#include "ProgramGuard.h"

namespace {

constexpr const char* kUsage =
    "Usage: Upgrader [destory]\n"
    "Keeps the program named in Upgrader.ini (beside this executable) up to date.\n"
    "Started without arguments it checks for an update, installs it after\n"
    "confirmation and restarts the program; \"destory\" is used internally to\n"
    "remove the working copy afterwards.\n"
    "A program in a folder the package manager owns (under /usr) or this user\n"
    "cannot write is not updated: Upgrader says so and exits with status 1,\n"
    "writing nothing.\n"
    "Options: --help shows this text, --version the version.\n";

}  // namespace

int main(int argc, char* argv[])
{
    tallygate::GuardProgram("updating the program");
    // Help and version are honoured only as the single argument; anything else goes to ModMain.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("Upgrader " TALLYGATE_VERSION);
        return 0;
    }
    try {
        QApplication app(argc, argv);
        // mid(1) drops the program name, so "Upgrader destory" passes just ["destory"].
        return ModMain::Main(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    } catch (const std::bad_alloc&) {
        return tallygate::ReportOutOfMemory();
    }
}
