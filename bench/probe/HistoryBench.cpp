// The history page over a full history: 1,000 calls, each with an answer
// of a megabyte of bookkeeping JSON (Chinese and ASCII), written by the
// release before the search index. Prints how long the index takes to
// build when the history opens; for several searches, the time from the
// text set in txtHistorySearch until the list shows its first calls (or,
// for a text found nowhere, says the search is over); and the longest time
// the window handled no event while a query is typed a character at a time.
// Exits 1 when a search or the typing misses its 50 ms target, 2 when the
// history or a search does not come out as built.
//   bench_probe_history [FOLDER]
// With FOLDER, the history is kept there and used again by the next run
// (which then does not time the index), for trying changes quickly.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

#include "CallHistory.h"
#include "HistoryPage.h"
#include "Sqlite.h"
#include "TempDir.h"
#include "Workbench.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tallyprobe::CallHistory;

constexpr int kCalls = 1000;
constexpr double kTargetMs = 50.0;
// Only the oldest call holds it.
constexpr const char* kOldestMark = "凭证号PZ-0000-独有";

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A megabyte of the router's answer to a query on receivables: rows of
// customers, numbers, amounts, rates and notes.
std::string Answer(std::mt19937& random, int call) {
    static const char* const kNames[] = {"上海分公司", "杭州贸易有限公司", "北京科技", "Shenzhen Parts Ltd",
                                         "张三", "李四", "王五商行", "Acme Trading"};
    static const char* const kNotes[] = {"应收账款", "预收货款", "发票已开", "invoice sent", "partial payment",
                                         "税率100%", "月结30天", "退货冲销"};
    std::string text = R"({"code":0,"msg":"","Result":200,"Data":"[)";
    for (int row = 0; text.size() < CallHistory::kPartLimit - 400; ++row) {
        if (row) text += ',';
        text += R"({\"FID\":)" + std::to_string(call * 100000 + row) + R"(,\"FNumber\":\"AR-)" +
                std::to_string(random() % 1000000) + R"(\",\"FName\":\")" + kNames[random() % 8] +
                R"(\",\"FAmount\":)" + std::to_string(random() % 10000000 / 100.0) + R"(,\"FNote\":\")" +
                kNotes[random() % 8] + " " + kNotes[random() % 8] + R"(\",\"FDate\":\"2026-)" +
                std::to_string(1 + row % 12) + "-" + std::to_string(1 + row % 28) + R"(\"})";
    }
    if (call == 1) text += std::string(",") + kOldestMark;
    return text + R"(]"})";
}

// The history as the release before the index wrote it: the history makes
// the file, the index is taken out again, and the calls go in by SQL.
void WriteOldHistory(const fs::path& file) {
    {
        CallHistory history(file);
        history.Add({});
    }
    tallygate::Database db(file, SQLITE_OPEN_READWRITE);
    db.Execute("DROP TRIGGER calls_text_added; DROP TRIGGER calls_text_dropped; DROP TABLE calls_text; DELETE FROM calls");
    std::mt19937 random(20261213);
    db.WriteTransaction([&] {
        for (int call = 1; call <= kCalls; ++call) {
            tallygate::Statement insert = db.Prepare(
                "INSERT INTO calls (at_ms, kind, channel, action, ok, ms, error, reached_wire, cut, input, url,"
                " request_head, request_body, response_head, response_body, status, failure)"
                " VALUES (?1, 0, 2, 'GetData', 1, 120, '', 1, 0, ?2, 'http://127.0.0.1:10001/Webapi/Router',"
                " 'POST /Webapi/Router HTTP/1.1', ?2, 'HTTP/1.1 200 OK', ?3, 200, '')");
            insert.BindInt64(1, 1'765'000'000'000 + call * 1000);
            insert.BindText(2, "method=query&custdata={\"Action\":\"GetData\",\"No\":" + std::to_string(call) + "}");
            insert.BindText(3, Answer(random, call));
            insert.Step();
        }
    });
}

// Opens the history, whose writer builds the index, and waits for it.
double BuildIndex(const fs::path& file, const CallHistory::Limits& limits) {
    const Clock::time_point start = Clock::now();
    CallHistory history(file, limits);
    while (!history.State().indexed) {
        if (history.State().trouble != CallHistory::Trouble::kNone) {
            std::fprintf(stderr, "history: %s\n", history.State().detail.c_str());
            std::exit(2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return MsSince(start);
}

void BuildHistory(const fs::path& file, const CallHistory::Limits& limits) {
    fs::create_directories(file.parent_path());
    const Clock::time_point start = Clock::now();
    WriteOldHistory(file);
    const auto oldSize = fs::file_size(file);
    std::printf("history of %d calls written without the index in %.1f s: %.0f MB\n", kCalls, MsSince(start) / 1000,
                static_cast<double>(oldSize) / 1e6);
    std::fflush(stdout);
    const double buildMs = BuildIndex(file, limits);
    const auto newSize = fs::file_size(file);
    std::printf("index built on opening in %.1f s; the file is now %.0f MB (%.2f times the size without it)\n",
                buildMs / 1000, static_cast<double>(newSize) / 1e6,
                static_cast<double>(newSize) / static_cast<double>(oldSize));
    std::fflush(stdout);
}

// The longest time between two ticks of a 2 ms timer: how long the window
// could not handle an event.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.nsecsElapsed() / 1e6);
            clock_.restart();
        });
        clock_.start();
        timer_.start();
    }
    double longest() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
};

class Page {
public:
    Page(const fs::path& file, const CallHistory::Limits& limits)
        : page_(new tallyprobe::HistoryPage(workbench_, {}, file, limits)) {
        workbench_.AddPage(page_, QStringLiteral("历史"));
        workbench_.resize(900, 620);
        workbench_.show();
        search_ = page_->findChild<QLineEdit*>(QStringLiteral("txtHistorySearch"));
        list_ = page_->findChild<QTableWidget*>(QStringLiteral("lstHistory"));
        searching_ = page_->findChild<QLabel*>(QStringLiteral("lblHistorySearching"));
        QObject::connect(list_->model(), &QAbstractItemModel::rowsInserted, [this] { shown_ = true; });
        // The first search may come before the history is open.
        const Clock::time_point start = Clock::now();
        while ((list_->rowCount() != kCalls || !searching_->isHidden()) && MsSince(start) < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (list_->rowCount() != kCalls) {
            std::fprintf(stderr, "the page lists %d calls, not %d\n", list_->rowCount(), kCalls);
            std::exit(2);
        }
    }

    // Milliseconds from setting text until the list shows a first call,
    // or the search is over without one. rows: how many the list shows at
    // the end of the search.
    double FirstResults(const QString& text, int& rows) {
        shown_ = false;
        const Clock::time_point start = Clock::now();
        search_->setText(text);
        while (!shown_ && !searching_->isHidden()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double ms = MsSince(start);
        if (!Over()) std::exit(2);
        rows = list_->rowCount();
        return ms;
    }

    void Type(const QString& text) { search_->setText(text); }
    // Runs events until the search is over.
    bool Over(double limitMs = 60000) {
        const Clock::time_point start = Clock::now();
        while (!searching_->isHidden() && MsSince(start) < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return searching_->isHidden();
    }
    static void Run(double ms) {
        const Clock::time_point start = Clock::now();
        while (MsSince(start) < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

private:
    tallyprobe::Workbench workbench_{nullptr};
    tallyprobe::HistoryPage* page_;
    QLineEdit* search_ = nullptr;
    QTableWidget* list_ = nullptr;
    QLabel* searching_ = nullptr;
    bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const tallygate::test::TempDir scratch;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : scratch.path();
    const fs::path file = folder / "probe-history.sqlite";
    const CallHistory::Limits limits{kCalls, 8ull * 1024 * 1024 * 1024};
    if (fs::exists(file)) {
        std::printf("history kept in %s used again: the index is not timed\n", folder.c_str());
    } else {
        BuildHistory(file, limits);
    }

    Page page(file, limits);
    struct Search {
        const char* what;
        QString text;
    };
    const std::vector<Search> searches = {
        {"ASCII text of 3+ characters", QStringLiteral("partial pay")},
        {"Chinese text", QStringLiteral("杭州贸易")},
        {"100%", QStringLiteral("100%")},
        {"found only in the oldest call", QString::fromUtf8(kOldestMark)},
        {"found nowhere", QStringLiteral("no call has this text")},
        {"1-character text", QStringLiteral("账")},
        {"2-character text", QStringLiteral("Ac")},
    };
    bool met = true;
    for (const Search& search : searches) {
        int rows = 0;
        const double ms = page.FirstResults(search.text, rows);
        met = met && ms <= kTargetMs;
        std::printf("first results in %7.1f ms: %s (%d calls listed)\n", ms, search.what, rows);
    }
    {
        int rows = 0;
        const double ms = page.FirstResults(QStringLiteral("~"), rows);
        std::printf("no target: a 1-character text found nowhere reads every call: over after %.0f ms (%d listed)\n",
                    ms, rows);
    }

    // Typed at about ten characters a second, from an empty text.
    page.Type(QString());
    page.Over();
    double longest = 0;
    for (const QString& query : {QStringLiteral("partial payment"), QStringLiteral("杭州贸易有限公司")}) {
        page.Type(QString());
        page.Over();
        const Heartbeat heartbeat;
        for (int length = 1; length <= query.size(); ++length) {
            page.Type(query.left(length));
            Page::Run(100);
        }
        page.Over();
        Page::Run(100);
        longest = std::max(longest, heartbeat.longest());
    }
    met = met && longest <= kTargetMs;
    std::printf("typing: longest stall of the window %.1f ms\n", longest);
    std::printf("target: every search's first results and every stall <= %.0f ms: %s\n", kTargetMs,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
