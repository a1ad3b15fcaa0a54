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

std::int64_t BatchPush::Skip(std::int64_t rows) {
    std::int64_t skipped = 0;
    for (; skipped < rows && !rs_.Eof(); ++skipped) rs_.MoveNext();
    return skipped;
}

std::int32_t BatchPush::Next(CSync& sync) {
    sync.ResetParas();
    const auto body = sync.UrlParas()->CustData->Data;
    body->Action = action_;
    return body->Recordset->LoadRsFrom(rs_, batchRows_);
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
            outcome.stopped = !rs_.Eof();
            return outcome;
        }
    }
    return outcome;
}

}  // namespace tallygate
