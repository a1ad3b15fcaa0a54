#pragma once
// Pushes a record source of any length in batches, each one custdata body
// of at most 32,767 rows (the most one record set holds) sent with the
// action given:
//
//     tallygate::OdbcRecordSource rows("DSN=books", "SELECT * FROM t_order ORDER BY id");
//     tallygate::BatchPush push(rows, "SaveOrders");
//     const auto outcome = push.Run(sync, [](const tallygate::BatchProgress& p) {
//         std::cerr << p.rowsDone << " rows\n";
//         return true;  // false stops after this batch
//     });
//
// A batch counts as acknowledged when the platform's answer to it says so
// (the call returned true). A failed batch ends the run: the outcome names
// it and counts the rows acknowledged before it. To continue a run later,
// Skip the acknowledged rows of a source that gives its rows in the same
// order (a query with ORDER BY) and Run again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <tallygate/CSync.h>
#include <tallygate/Export.h>
#include <tallygate/RecordSource.h>

namespace tallygate {

struct TALLYGATE_API BatchProgress {
    std::int64_t rowsDone = 0;  // rows acknowledged by this run so far
    std::int64_t batch = 0;     // the batch just acknowledged, counted from 1
    std::chrono::milliseconds elapsed{0};  // since Run started
};

struct TALLYGATE_API BatchOutcome {
    bool ok = true;          // every row was acknowledged
    bool stopped = false;    // the progress callback asked to stop
    std::int64_t rowsDone = 0;  // rows acknowledged by this run
    std::int64_t batches = 0;   // batches acknowledged by this run
    std::string sErrMsg;        // why the next batch failed (ok false)
};

class TALLYGATE_API BatchPush {
public:
    static constexpr std::int32_t kDefaultRows = 5000;
    static constexpr std::int32_t kMaxRows = 32767;

    // Raises Error when batchRows is outside 1..32,767. The source must
    // outlive this object; it is read from its current record on.
    BatchPush(RecordSource& rs, std::string action, std::int32_t batchRows = kDefaultRows);

    // Moves past up to rows records without sending them; returns how many
    // there were.
    std::int64_t Skip(std::int64_t rows);
    // Fills the sync's request with the next batch (a fresh envelope from
    // the thread's working settings, the action, up to batchRows rows) and
    // returns its row count; 0 when the source is at its end.
    std::int32_t Next(CSync& sync);
    // Sends the remaining batches one after another. The callback, called
    // after each acknowledged batch, returns false to stop there.
    BatchOutcome Run(CSync& sync, const std::function<bool(const BatchProgress&)>& progress = {});

private:
    void MovePastBatch();

    RecordSource& rs_;
    std::string action_;
    std::int32_t batchRows_;
    bool onLastSent_ = false;  // the source stands on the last row of a full batch
};

}  // namespace tallygate
