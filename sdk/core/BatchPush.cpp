#include <tallygate/BatchPush.h>

#include <tallygate/CRJ.h>
#include <tallygate/Error.h>

#include "ThreadContext.h"

namespace tallygate {

BatchPush::BatchPush(RecordSource& rs, std::string action, std::int32_t batchRows)
    : rs_(rs), action_(std::move(action)), batchRows_(batchRows) {
    EnsureStarted();
    if (batchRows < 1 || batchRows > kMaxRows) {
        throw Error("batch push: a batch holds 1 to 32767 rows, not " + std::to_string(batchRows));
    }
}

// A full batch leaves the source on its last row; the next row is read
// only when it is wanted.
void BatchPush::MovePastBatch() {
    if (!onLastSent_) return;
    onLastSent_ = false;
    rs_.MoveNext();
}

std::int64_t BatchPush::Skip(std::int64_t rows) {
    MovePastBatch();
    std::int64_t skipped = 0;
    for (; skipped < rows && !rs_.Eof(); ++skipped) rs_.MoveNext();
    return skipped;
}

std::int32_t BatchPush::Next(CSync& sync) {
    MovePastBatch();
    sync.ResetParas();
    const auto body = sync.UrlParas()->CustData->Data;
    body->Action = action_;
    const std::int32_t rows = body->Recordset->LoadRsFrom(rs_, batchRows_);
    onLastSent_ = rows == batchRows_;
    return rows;
}

// A failure of the source raises, like any failure of a component; the
// callback has by then seen every batch that was acknowledged.
BatchOutcome BatchPush::Run(CSync& sync, const std::function<bool(const BatchProgress&)>& progress) {
    const auto started = std::chrono::steady_clock::now();
    BatchOutcome outcome;
    while (const std::int32_t rows = Next(sync)) {
        std::string error;
        if (!sync.SendCustData(sync.UrlParas()->CustData->toString(), nullptr, &error)) {
            outcome.ok = false;
            outcome.sErrMsg = "batch " + std::to_string(outcome.batches + 1) + " failed after " +
                              std::to_string(outcome.rowsDone) + " rows were acknowledged: " + error;
            return outcome;
        }
        outcome.rowsDone += rows;
        ++outcome.batches;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (progress && !progress({outcome.rowsDone, outcome.batches, elapsed})) {
            outcome.stopped = true;
            return outcome;
        }
    }
    return outcome;
}

}  // namespace tallygate
