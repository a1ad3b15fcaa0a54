// tallygate_screens OUTDIR [NAME...]: saves a PNG of each window (or of the
// named ones) into OUTDIR, every window filled from a throw-away tallysim.
// Meant for a virtual X display: see scripts/screens.sh.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include <QApplication>
#include <QDir>

#include <tallygate/EventPump.h>

#include "RoutingService.h"
#include "ScratchStore.h"
#include "Screens.h"
#include "Settings.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "WidgetHelpers.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: tallygate_screens OUTDIR [NAME...]\n");
        return argc < 2 ? 2 : 0;
    }
    const tallygate::test::ScratchStore store;
    const tallygate::test::TempDir data;
    // The tool keeps its call history in the user's data folder: the
    // screenshots keep theirs in a throw-away one.
    const tallygate::test::TempDir userData;
    ::setenv("XDG_DATA_HOME", userData.path().c_str(), 1);
    QApplication app(argc, argv);
    try {
        const tallysim::test::SimProcess sim(data.path());
        tallygate::WriteSetting("APISvrIP", "127.0.0.1");
        tallygate::WriteSetting("APISvrPort", std::to_string(sim.port()));
        tallygate::WriteSetting(tallygate::kRoutingServiceKey, sim.BaseUrl());
        tallygate::SubstituteCjkFonts();
        tallygate::SetEventPump([] { QCoreApplication::processEvents(); });

        const QDir out(QString::fromLocal8Bit(argv[1]));
        std::filesystem::create_directories(argv[1]);
        const QStringList wanted = app.arguments().mid(2);
        const tallygate::screens::Save save = [&out](QWidget* window, const QString& name) {
            const QString file = out.filePath(name + ".png");
            if (!window->grab().save(file)) throw std::runtime_error("cannot write " + file.toStdString());
            std::printf("%s\n", file.toLocal8Bit().constData());
        };
        for (const auto& window : tallygate::screens::Windows()) {
            if (wanted.isEmpty() || wanted.contains(QString::fromStdString(window.name))) window.shoot(save);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tallygate_screens: %s\n", e.what());
        return 1;
    }
    return 0;
}
