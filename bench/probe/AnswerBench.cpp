// A large answer through the tool's real main window: 发送 against a local
// server that answers 50,000 rows (about 4.6 MB), with a heartbeat timer
// that shows how long the window could not handle events. Prints, for each
// run and as medians, the call's own time, the time from the answer's
// arrival until the grid holds every row and the window no longer stalls
// (no 100 ms without handling events), and the longest such stall.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <tallygate/CSync.h>
#include <tallygate/EventPump.h>
#include <tallygate/Json.h>

#include "LocalServer.h"
#include "ScratchStore.h"
#include "Settings.h"
#include "TempDir.h"
#include "ThreadContext.h"
#include "Workbench.h"
#include "frmMain.h"

namespace {

using Clock = std::chrono::steady_clock;
using tallygate::Json;

constexpr int kRows = 50000;
constexpr int kRuns = 3;
constexpr double kTargetMs = 1000.0;
// A window that takes longer than this to handle an event feels stuck.
constexpr auto kStall = std::chrono::milliseconds(100);

// The local-network router's two envelopes around 50,000 rows of a
// bookkeeping table, 4.6 MB of JSON.
std::string RouterAnswer() {
    Json rows = Json::array();
    for (int row = 0; row < kRows; ++row) {
        rows.push_back({{"FID", row + 1},
                        {"FNumber", "V" + std::to_string(100000 + row)},
                        {"FName", row % 3 ? "上海分公司" : "Hangzhou"},
                        {"FAmount", (row % 997) * 3.25},
                        {"FDate", "2026-11-" + std::to_string(10 + row % 20)}});
    }
    const std::string data = rows.dump();
    std::printf("answer: %d rows, %.1f MB of JSON", kRows, static_cast<double>(data.size()) / 1e6);
    const Json inner = {{"Result", 200}, {"ErrMsg", ""}, {"Data", data}};
    const Json outer = {{"Result", 200}, {"ErrMsg", ""}, {"DataJson", inner.dump()}};
    return outer.dump();
}

template <typename W>
W* Control(const QObject& window, const char* name) {
    W* widget = window.findChild<W*>(QString::fromLatin1(name));
    if (!widget) {
        std::fprintf(stderr, "bench_probe_answer: no control %s\n", name);
        std::exit(2);
    }
    return widget;
}

struct Run {
    double callMs = 0;        // the call itself, as the workbench timed it
    double toResponsiveMs = 0;  // answer arrived -> every row in the grid and no stall of kStall after
    double longestStallMs = 0;  // longest stretch without a heartbeat during the send
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Run SendOnce(const QString& program, std::atomic<Clock::rep>& answered) {
    tallyprobe::frmMain window(program);
    // The first activation's channel dialog is cancelled: the settings are set already.
    QTimer dismiss;
    const auto connection = QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    dismiss.start(20);
    window.show();
    QApplication::setActiveWindow(&window);
    for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    dismiss.stop();
    QObject::disconnect(connection);
    Control<QTabWidget>(window, "SSTab1")->setEnabled(true);
    tallygate::CSync sync;
    sync.ResetParas();
    const std::string query =
        sync.UrlParas()->GetParas(R"({"ProductID":"S1S013S001","Data":{"Action":"GetData","Sql":"select * from t_voucher"}})");
    Control<QPlainTextEdit>(window, "txtParas")->setPlainText(QString::fromStdString(query));
    // A box during the send means the call failed: no figure then.
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "bench_probe_answer: the send failed: %s\n", box->text().toLocal8Bit().constData());
            std::exit(2);
        }
    });
    dismiss.start(20);
    const QAbstractItemModel* grid = Control<QTableView>(window, "LV")->model();

    Run run;
    Clock::time_point last = Clock::now();
    Clock::time_point shown{};
    Clock::time_point lastStallEnd{};
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        run.longestStallMs = std::max(run.longestStallMs, Ms(now - last));
        if (now - last > kStall) lastStallEnd = now;
        last = now;
        if (shown == Clock::time_point{} && grid->rowCount() == kRows) shown = now;
    });
    heartbeat.start(5);
    last = Clock::now();
    Control<QPushButton>(window, "cmdSendAllParas")->click();
    // Whatever the window left for later runs now.
    const Clock::time_point settle = Clock::now() + std::chrono::milliseconds(3000);
    while (Clock::now() < settle) QApplication::processEvents(QEventLoop::AllEvents, 5);
    heartbeat.stop();
    dismiss.stop();
    if (grid->rowCount() != kRows || shown == Clock::time_point{}) {
        std::fprintf(stderr, "bench_probe_answer: the grid shows %d rows, not %d\n", grid->rowCount(), kRows);
        std::exit(2);
    }
    const auto* workbench = window.findChild<tallyprobe::Workbench*>(QStringLiteral("Workbench"));
    run.callMs = workbench && workbench->LastCall() ? static_cast<double>(workbench->LastCall()->ms) : 0;
    run.toResponsiveMs = Ms(std::max(shown, lastStallEnd) - Clock::time_point(Clock::duration(answered.load())));
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Nothing of the user's: a settings store, data and config folders of the bench's own.
    const tallygate::test::ScratchStore store;
    const tallygate::test::TempDir home;
    const tallygate::test::TempDir program;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    QApplication app(argc, argv);
    tallygate::SetEventPump([] { QCoreApplication::processEvents(); });

    const std::string answer = RouterAnswer();
    std::atomic<Clock::rep> answered{0};
    tallygate::test::LocalServer router;
    router.server().Post("/Webapi/Router", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer, "application/json");
        answered = Clock::now().time_since_epoch().count();
    });
    router.Start();

    tallygate::EnsureStarted();
    tallygate::WriteSetting("Channel", "1");
    tallygate::WriteSetting("APISvrIP", "127.0.0.1");
    tallygate::WriteSetting("APISvrPort", std::to_string(router.port()));

    std::printf(", %.1f MB in its envelopes\n", static_cast<double>(answer.size()) / 1e6);
    std::vector<double> call, toResponsive, stall;
    for (int i = 0; i < kRuns; ++i) {
        const Run run = SendOnce(QString::fromStdString(program.path().string()), answered);
        std::printf("run %d: call %.0f ms, answer to responsive grid %.0f ms, longest stall %.0f ms\n", i + 1,
                    run.callMs, run.toResponsiveMs, run.longestStallMs);
        call.push_back(run.callMs);
        toResponsive.push_back(run.toResponsiveMs);
        stall.push_back(run.longestStallMs);
    }
    const double median = Median(toResponsive);
    std::printf("median: call %.0f ms, answer to responsive grid %.0f ms, longest stall %.0f ms; target %.0f ms: %s\n",
                Median(call), median, Median(stall), kTargetMs, median <= kTargetMs ? "met" : "MISSED");
    tallygate::SetEventPump({});
    return median <= kTargetMs ? 0 : 1;
}
