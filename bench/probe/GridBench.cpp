// From a parsed answer of 100,000 rows x 8 columns to a filled, autosized
// grid: the tool's AnswerModel in a QTableView against a QTableWidget filled
// with one item per cell. Each side runs in a child process of its own so
// that its peak memory is its own; the parent prints medians and the ratio.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>
#include <QTableWidget>

#include <tallygate/Json.h>

#include "AnswerModel.h"
#include "WebApi.h"
#include "WidgetHelpers.h"

namespace {

using tallygate::Json;

constexpr int kRows = 100000;
constexpr int kRuns = 3;
// Only the ours side is held to this target; the widget side is timed just for the ratio.
constexpr double kTargetMs = 1000.0;
// The same cap AutoSizeColumns applies.
constexpr int kWidestColumnTwips = 5000;

// A small deterministic generator, so both sides get the same answer.
class Lcg {
public:
    // A 64-bit linear congruential step; the shift keeps the state's top 31 bits, so values run
    // from 0 to 2^31-1.
    std::uint32_t Next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    // Returns a value in [0, bound); bound must not be zero.
    std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

private:
    // The fixed seed gives every child process the same sequence, so both sides build the same
    // answer.
    std::uint64_t state_ = 12;
};

// Every element gets the same eight keys, which the 8-column check in Filled relies on. The draws
// per row vary (a null quantity or memo skips one draw), but the seed keeps the whole answer
// repeatable. For example, amount is a draw below 100,000,000 divided by 100, so 0 to 999,999.99;
// quantity is a draw below 5000 minus 1000, so -1000 to 3999.
Json MakeAnswer() {
    static const char* const kNames[] = {"上海分公司", "北京总部", "深圳研发中心", "广州办事处",
                                         "Hangzhou Branch", "成都仓库", "Wuhan Office", "南京门店"};
    static const char* const kMemos[] = {"月末结账", "Adjustment after audit", "预收货款 (deposit)",
                                         "退货冲销", "Freight and insurance", "差旅费报销"};
    Lcg random;
    Json answer = Json::array();
    for (int row = 0; row < kRows; ++row) {
        Json element = Json::object();
        element["id"] = row + 1;
        element["unit"] = kNames[random.Below(8)];
        element["code"] = "AC-" + std::to_string(100000 + random.Below(900000));
        element["amount"] = static_cast<double>(random.Below(100000000)) / 100.0;
        if (random.Below(10) == 0) element["quantity"] = nullptr;
        else element["quantity"] = static_cast<int>(random.Below(5000)) - 1000;
        if (random.Below(4) == 0) element["memo"] = nullptr;
        else element["memo"] = kMemos[random.Below(6)];
        element["date"] = "2026-" + std::to_string(1 + random.Below(12)) + "-" + std::to_string(1 + random.Below(28));
        element["posted"] = random.Below(2) == 0;
        answer.push_back(std::move(element));
    }
    return answer;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The grid must hold every row and column, or the time measures nothing.
bool Filled(const QTableView& grid) {
    const QAbstractItemModel* model = grid.model();
    // A positive width for column 0 shows that autosizing and layout ran, not only that the model
    // holds the data.
    return model->rowCount() == kRows && model->columnCount() == 8 && grid.columnWidth(0) > 0;
}

// The answer is taken by value so that it can be moved into the model without a copy.
double RunOurs(Json answer) {
    tallyprobe::AnswerModel model;
    QTableView view;
    view.setModel(&model);
    view.resize(1024, 768);
    view.show();
    // Showing the empty view first keeps window creation and first layout out of the timed span.
    QCoreApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    model.SetAnswer(std::move(answer));
    tallyprobe::AutoSizeColumns(view);
    // Events are run before stopping the clock, so work the view queued for later is counted too.
    QCoreApplication::processEvents();
    const double ms = MsSince(start);
    // -1 marks an incomplete grid; RunSide turns it into exit status 1.
    return Filled(view) ? ms : -1;
}

double RunWidget(const Json& answer) {
    QTableWidget table;
    table.resize(1024, 768);
    table.show();
    QCoreApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> keys;
    // Column keys come from the first element only; this works because every element has the same
    // keys.
    for (const auto& member : answer.front().items()) keys.push_back(member.key());
    QStringList headers;
    for (const auto& key : keys) headers << QString::fromStdString(key);
    const int columns = static_cast<int>(keys.size());
    table.setRowCount(static_cast<int>(answer.size()));
    table.setColumnCount(columns);
    table.setHorizontalHeaderLabels(headers);
    int row = 0;
    for (const auto& element : answer) {
        for (int column = 0; column < columns; ++column) {
            const std::string text = tallygate::MemberText(element, keys[static_cast<std::size_t>(column)].c_str());
            table.setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
        }
        ++row;
    }
    // The same width cap as AutoSizeColumns, so both sides do the same sizing work.
    const int widest = tallygate::Twips(kWidestColumnTwips);
    for (int column = 0; column < columns; ++column) {
        table.resizeColumnToContents(column);
        if (table.columnWidth(column) > widest) table.setColumnWidth(column, widest);
    }
    QCoreApplication::processEvents();
    const double ms = MsSince(start);
    return Filled(table) ? ms : -1;
}

// One side in this process: prints "<ms> <peak KiB before the grid>"; exits
// 1 when the grid came out incomplete.
int RunSide(int argc, char** argv, const std::string& side) {
    QApplication app(argc, argv);
    tallygate::SubstituteCjkFonts();
    Json answer = MakeAnswer();
    rusage usage{};
    // Taken after the answer is built and before either grid exists; this is the baseline printed
    // as memory before the grid.
    getrusage(RUSAGE_SELF, &usage);
    const double ms = side == "ours" ? RunOurs(std::move(answer)) : RunWidget(answer);
    if (ms < 0) return 1;
    // ru_maxrss is in KiB on Linux; RunChild parses exactly these two numbers.
    std::printf("%.1f %ld\n", ms, usage.ru_maxrss);
    return 0;
}

struct Sample {
    double ms = 0;
    long baseKiB = 0;
    long peakKiB = 0;
};

// Runs one side in a child process of this program.
bool RunChild(const char* self, const char* side, Sample& sample) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The child's stdout goes into the pipe, so the parent can read the one printed line.
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // The program runs itself again in child mode, so each side starts with a fresh process
        // and its own peak memory. Exit code 127 reports a failed exec, and the parent then treats
        // the run as failed.
        execl(self, self, "--side", side, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its write end; otherwise read would never see end of file.
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    // wait4 returns the child's own rusage, so peakKiB is that child's peak and not the parent's.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    sample.peakKiB = usage.ru_maxrss;
    return std::sscanf(output.c_str(), "%lf %ld", &sample.ms, &sample.baseKiB) == 2;
}

// Sorts by the given member and takes the middle element (the upper middle for an even count). The
// time median and the memory median may come from different runs.
Sample Median(std::vector<Sample> samples, auto member) {
    std::sort(samples.begin(), samples.end(), [&](const Sample& a, const Sample& b) { return a.*member < b.*member; });
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Child mode: run one side and report to the parent through stdout.
    if (argc == 3 && std::strcmp(argv[1], "--side") == 0) return RunSide(argc, argv, argv[2]);

    std::vector<Sample> ours;
    std::vector<Sample> widget;
    for (int run = 0; run < kRuns; ++run) {
        // The sides alternate within each run, so any drift in the machine's load affects both.
        for (const char* side : {"ours", "widget"}) {
            Sample sample;
            // /proc/self/exe is the running binary on Linux.
            if (!RunChild("/proc/self/exe", side, sample)) {
                std::fprintf(stderr, "the %s side failed\n", side);
                return 2;
            }
            (std::strcmp(side, "ours") == 0 ? ours : widget).push_back(sample);
        }
    }
    const auto print = [](const char* name, const std::vector<Sample>& samples) {
        const Sample time = Median(samples, &Sample::ms);
        const Sample peak = Median(samples, &Sample::peakKiB);
        std::printf("%-40s %9.1f ms   peak RSS %7.1f MiB (%7.1f MiB before the grid)\n", name, time.ms,
                    static_cast<double>(peak.peakKiB) / 1024.0, static_cast<double>(peak.baseKiB) / 1024.0);
        return time.ms;
    };
    std::printf("%d rows x 8 columns, median of %d runs, each side in a child process\n", kRows, kRuns);
    const double oursMs = print("ours (AnswerModel, QTableView)", ours);
    const double widgetMs = print("old (QTableWidget, one item per cell)", widget);
    // A value above 1 means the one-item-per-cell table was slower.
    std::printf("ratio old / ours: %.1f\n", widgetMs / oursMs);
    std::printf("target ours < %.0f ms: %s\n", kTargetMs, oursMs < kTargetMs ? "met" : "MISSED");
    return oursMs < kTargetMs ? 0 : 1;
}
