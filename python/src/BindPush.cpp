// tallygate.push: a cursor or any iterable of rows into the platform in
// batches, over the library's own batch routine.
#include <tallygate/BatchPush.h>

#include "Bindings.h"
#include "PyRecordSource.h"

namespace tallygate::python {

using namespace pybind11::literals;

namespace {

// The source reads Python rows and the callback is Python: the whole push
// holds the GIL, like a loop of CSync calls written in Python would between
// its calls.
py::dict Push(py::object rows, const std::string& action, std::int32_t batch, py::object progress) {
    PyRecordSource source(std::move(rows));
    source.MoveFirst();
    BatchPush push(source, action, batch);
    CSync sync;
    const BatchOutcome outcome = push.Run(sync, [&progress](const BatchProgress& done) {
        if (progress.is_none()) return true;
        const py::object answer = progress(done.rowsDone, done.batch, static_cast<double>(done.elapsed.count()) / 1000);
        return answer.is_none() || answer.cast<bool>();
    });
    if (!outcome.ok) ThrowCallFailed(outcome.sErrMsg);
    return py::dict("rows"_a = outcome.rowsDone, "batches"_a = outcome.batches, "stopped"_a = outcome.stopped);
}

}  // namespace

void BindPush(py::module_& m) {
    m.def("push", &Push, "rows"_a, "action"_a, py::kw_only(), "batch"_a = BatchPush::kDefaultRows,
          "progress"_a = py::none(),
          Doc("push"));
}

}  // namespace tallygate::python
