// tallygate push: the rows of a database query into the platform, in
// batches, with progress, a checkpoint to continue from, and a dry run.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

#include <tallygate/BatchPush.h>
#include <tallygate/CRJ.h>
#include <tallygate/Error.h>
#include <tallygate/OdbcRecordSource.h>
#include <tallygate/SqliteRecordSource.h>

#include "Commands.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate::cli {

namespace {

// Filled by ReadRequest: exactly one of odbc and sqlite is set, query and action are non-empty,
// and batch lies from 1 to BatchPush::kMaxRows.
struct PushRequest {
    std::string odbc;
    std::string sqlite;
    std::string query;
    std::string action;
    std::int32_t batch = BatchPush::kDefaultRows;
    std::string checkpoint;
    bool dryRun = false;
};

// An option that is absent reads as empty, so one given with an empty value counts as absent too.
std::string Option(const Options& options, const std::string& name) {
    const auto found = options.commandOptions.find(name);
    return found == options.commandOptions.end() ? std::string() : found->second;
}

PushRequest ReadRequest(const Options& options) {
    PushRequest request;
    request.odbc = Option(options, "odbc");
    request.sqlite = Option(options, "sqlite");
    request.query = Option(options, "query");
    request.action = Option(options, "action");
    // Equal emptiness means both or neither were given.
    if (request.odbc.empty() == request.sqlite.empty()) throw UsageError("push needs one of --odbc and --sqlite");
    if (request.query.empty()) throw UsageError("push needs --query SELECT");
    if (request.action.empty()) throw UsageError("push needs --action ACTION");
    if (const std::string batch = Option(options, "batch"); !batch.empty()) {
        // Parses into the int32 itself, so text such as "5000x", "-1" or a value too large for the
        // type fails here.
        const auto [end, error] = std::from_chars(batch.data(), batch.data() + batch.size(), request.batch);
        if (error != std::errc() || end != batch.data() + batch.size() || request.batch < 1 ||
            request.batch > BatchPush::kMaxRows) {
            throw UsageError("--batch takes a number of rows from 1 to 32767, not \"" + batch + "\"");
        }
    }
    request.checkpoint = Option(options, "checkpoint");
    request.dryRun = options.commandOptions.contains("dry-run");
    return request;
}

std::unique_ptr<RecordSource> OpenSource(const PushRequest& request, const std::string& query) {
    if (!request.odbc.empty()) return std::make_unique<OdbcRecordSource>(request.odbc, query);
    return std::make_unique<SqliteRecordSource>(std::filesystem::path(request.sqlite), query);
}

// The rows the query gives, asked of the database itself; none when the
// database cannot count a query in a subquery.
std::optional<std::int64_t> CountRows(const PushRequest& request) {
    // Wraps the query as a subquery on a second source and reads the first field as text. Any
    // exception, from the database or from stoll, leaves the progress report without a total.
    try {
        const auto count = OpenSource(request, "SELECT COUNT(*) FROM (" + request.query + ") tallygate_rows");
        return std::stoll(count->fields().at(0).Value.ToText());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What a checkpoint file holds: the rows acknowledged so far for one query
// and action, and whether the run that wrote it finished.
struct Checkpoint {
    std::int64_t rows = 0;
    bool finished = false;
};

std::optional<Checkpoint> ReadCheckpoint(const PushRequest& request) {
    std::ifstream file(request.checkpoint, std::ios::binary);
    // A checkpoint file that cannot be opened means starting from row 0.
    if (!file) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Parsing without exceptions turns unreadable text into a value that is no object, which the
    // next test rejects.
    const Json saved = Json::parse(text, nullptr, false);
    if (!saved.is_object() || !saved.value("rows", Json()).is_number_integer()) {
        throw Failure("the checkpoint \"" + request.checkpoint + "\" cannot be read");
    }
    if (saved.value("query", "") != request.query || saved.value("action", "") != request.action) {
        throw Failure("the checkpoint \"" + request.checkpoint +
                      "\" belongs to another query or action; give another file, or delete it to start afresh");
    }
    return Checkpoint{saved["rows"].get<std::int64_t>(), saved.value("finished", false)};
}

// Written beside the file and renamed over it, so a run killed at any
// moment leaves the old checkpoint or the new one, never half of one.
void WriteCheckpoint(const PushRequest& request, const Checkpoint& checkpoint) {
    // The batch size is written into the file, but ReadCheckpoint compares only query and action.
    const Json saved{{"query", request.query},  {"action", request.action},       {"batch", request.batch},
                     {"rows", checkpoint.rows}, {"finished", checkpoint.finished}};
    const std::string temporary = request.checkpoint + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << saved.dump() << '\n';
        // The stream state is checked after the flush, so a failed write throws before rename
        // could replace the old checkpoint.
        file.flush();
        if (!file) throw Failure("cannot write the checkpoint \"" + temporary + "\"");
    }
    if (std::rename(temporary.c_str(), request.checkpoint.c_str()) != 0) {
        throw Failure("cannot replace the checkpoint \"" + request.checkpoint + "\"");
    }
}

std::string Duration(double seconds) {
    // Rounds to whole seconds and prints minutes:seconds without wrapping hours. For example,
    // 125.6 gives "2:06", and 3725 gives "62:05".
    const auto whole = static_cast<long long>(seconds + 0.5);
    std::ostringstream text;
    text << whole / 60 << ':' << std::setw(2) << std::setfill('0') << whole % 60;
    return text.str();
}

// Progress on stderr: a bar redrawn in place on a terminal, one line a
// batch otherwise (a log file or a pipe).
class ProgressReport {
public:
    ProgressReport(std::ostream& err, std::optional<std::int64_t> total, std::int64_t before)
        : err_(err), terminal_(isatty(STDERR_FILENO) == 1), total_(total), before_(before) {}

    void Show(const BatchProgress& progress) {
        // The floor of 0.001 keeps the rate finite. rowsDone counts only this run's rows, so the
        // rate ignores rows from an earlier run, while done adds them.
        const double seconds = std::max(progress.elapsed.count() / 1000.0, 0.001);
        const double rate = static_cast<double>(progress.rowsDone) / seconds;
        const std::int64_t done = before_ + progress.rowsDone;
        std::ostringstream line;
        if (terminal_ && total_ && *total_ > 0) {
            const auto width = 30;
            // For example, 500 of 2000 rows: 30 * 0.25 = 7.5, truncated to 7 '#'.
            const auto filled = static_cast<int>(width * std::min<double>(1.0, static_cast<double>(done) / *total_));
            line << '\r' << '[' << std::string(filled, '#') << std::string(width - filled, ' ') << "] ";
        }
        line << done << (total_ ? "/" + std::to_string(*total_) : std::string()) << " rows, "
             << static_cast<long long>(rate) << " rows/s";
        if (total_ && rate > 0) line << ", time left " << Duration(static_cast<double>(*total_ - done) / rate);
        // On a terminal the rest of an earlier, longer line is cleared.
        line << (terminal_ ? "\033[K" : " (batch " + std::to_string(progress.batch) + " acknowledged)\n");
        err_ << line.str() << std::flush;
        // Remembers that a bar line was left without a newline, so End can close it.
        drawn_ = terminal_;
    }

    void End() {
        if (drawn_) err_ << '\n';
        drawn_ = false;
    }

private:
    std::ostream& err_;
    bool terminal_;
    std::optional<std::int64_t> total_;
    std::int64_t before_;
    bool drawn_ = false;
};

void DryRun(const PushRequest& request, RecordSource& source, const Invocation& invocation) {
    // Opens no channel and ignores any checkpoint.
    CSync sync;
    BatchPush push(source, request.action, request.batch);
    const std::int32_t first = push.Next(sync);
    // Next fills sync with the first batch and returns its row count; Skip then counts the
    // remaining rows without building batches.
    const std::int64_t rest = push.Skip(std::numeric_limits<std::int64_t>::max());
    invocation.out << JsonToText(sync.UrlParas()->CustData->toJson(), true) << '\n';
    // Batches are total / batch rounded up. For example, 12001 rows at 5000 give (12001 + 4999) /
    // 5000 = 3; no rows give 0.
    invocation.err << "dry run: " << first + rest << " rows in " << (first + rest + request.batch - 1) / request.batch
                   << " batches of at most " << request.batch << " rows; nothing was sent\n";
}

}  // namespace

void RunPush(const Invocation& invocation) {
    EnsureStarted();
    const PushRequest request = ReadRequest(invocation.options);
    // The request is checked and the source opened before PrepareChannel, so a bad option or query
    // fails before the channel is touched.
    const auto source = OpenSource(request, request.query);
    if (request.dryRun) return DryRun(request, *source, invocation);

    const std::optional<Checkpoint> earlier = request.checkpoint.empty() ? std::nullopt : ReadCheckpoint(request);
    const std::int64_t before = earlier ? earlier->rows : 0;
    PrepareChannel(invocation.options);
    BatchPush push(*source, request.action, request.batch);
    // Reads past the acknowledged rows without sending them. Fewer rows than the checkpoint counts
    // means the query or its data changed.
    if (push.Skip(before) < before) {
        throw Failure("the query gives fewer rows than the checkpoint counts as acknowledged (" +
                      std::to_string(before) + "); is it the same query on the same data?");
    }
    if (earlier && !earlier->finished && !source->Eof()) {
        // The earlier run may have ended while its next batch was on the
        // way: stored by the platform with the answer lost.
        invocation.err << "continuing after row " << before << "; rows " << before + 1 << " to "
                       << before + request.batch
                       << " may have been sent by the run that ended, and may now be stored twice\n";
    }
    // Counting opens a second source, so the query runs twice.
    ProgressReport report(invocation.err, CountRows(request), before);
    CSync sync;
    // Starts at before, so a failure before the first acknowledgement reports the earlier run's
    // rows.
    Checkpoint checkpoint{before, false};
    const auto kept = [&request, &checkpoint] {
        return request.checkpoint.empty() ? std::string()
                                          : "; the checkpoint keeps " + std::to_string(checkpoint.rows) +
                                                " acknowledged rows: run again to continue";
    };
    BatchOutcome outcome;
    try {
        outcome = push.Run(sync, [&](const BatchProgress& progress) {
            // The checkpoint is written before progress is shown, so it is saved even if the
            // display fails.
            checkpoint.rows = before + progress.rowsDone;
            if (!request.checkpoint.empty()) WriteCheckpoint(request, checkpoint);
            report.Show(progress);
            return true;
        });
    } catch (const Error& e) {
        // The database failed while a batch was being read.
        report.End();
        throw Failure(std::string(e.what()) + "; " + std::to_string(checkpoint.rows) + " rows were acknowledged before" +
                      kept());
    }
    report.End();
    // FailCall's message gets the checkpoint note appended, telling how many acknowledged rows a
    // rerun would skip.
    if (!outcome.ok) FailCall(outcome.sErrMsg + kept());
    // A finished checkpoint still counts all rows, so a later run with the same file skips them
    // all and gives no warning.
    checkpoint.finished = true;
    if (!request.checkpoint.empty()) WriteCheckpoint(request, checkpoint);
    // outcome counts only this run's rows and batches; the checkpoint's earlier rows are named
    // separately when there are any.
    invocation.err << "pushed " << outcome.rowsDone << " rows in " << outcome.batches << " batches"
                   << (before ? " after the " + std::to_string(before) + " rows of the checkpoint" : std::string())
                   << '\n';
}

}  // namespace tallygate::cli
