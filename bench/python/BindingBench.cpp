// What the Python binding costs on a GetData call of 1,000 rows: the same
// call made from C++ and through the binding from Python, interleaved call by
// call against one local server, plus the conversion of the payload into
// Python objects measured on its own. Target: the binding, apart from that
// conversion, adds under 5 % to the C++ call.
#include <cstdio>
#include <string>
#include <vector>

#include <pybind11/embed.h>

#include <tallygate/CSync.h>

#include "../core/CallTiming.h"
#include "../core/CannedRouter.h"
#include "../core/ScratchStore.h"
#include "Convert.h"

namespace py = pybind11;

namespace {

// A local-network answer carrying 1,000 user rows as its payload text.
std::string UserRowsAnswer() {
    tallygate::Json users = tallygate::Json::array();
    for (int id = 1; id <= 1000; ++id) {
        users.push_back({{"FUserID", id},
                         {"FNumber", "U" + std::to_string(id)},
                         {"FName", "用户" + std::to_string(id)},
                         {"FDept", id % 2 ? "财务部" : "销售部"},
                         {"FEmail", id % 3 ? tallygate::Json("u" + std::to_string(id) + "@example.com") : tallygate::Json()},
                         {"FSalary", 3000 + id * 1.5}});
    }
    const tallygate::Json inner = {{"Result", 200}, {"ErrMsg", ""}, {"Data", users.dump()}};
    return tallygate::Json{{"Result", 200}, {"ErrMsg", ""}, {"DataJson", inner.dump()}}.dump();
}

}  // namespace

int main() {
    const ScratchStore store;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const CannedRouter router(UserRowsAnswer());
    const std::string& answer = router.answer();
    const std::string sql = "select * from t_user";

    {
        py::scoped_interpreter python;
        py::module_::import("sys").attr("path").attr("insert")(0, TALLYGATE_PYTHON_PACKAGE_DIR);
        py::dict scope;
        scope["tallygate"] = py::module_::import("tallygate");
        scope["sql"] = sql;
        // The module holds a copy of the library of its own, with its own
        // working settings: they are pointed at the same router.
        const tallygate::CData& working = tallygate::WorkingSettings();
        scope["port"] = working.APISvrPort;
        scope["database"] = working.AccountDB;
        py::exec("w = tallygate.settings.working\n"
                 "w['Channel'] = tallygate.eLAN\n"
                 "w['APISvrIP'] = '127.0.0.1'\n"
                 "w['APISvrPort'] = port\n"
                 "w['AccountDB'] = database\n"
                 "sync = tallygate.CSync()\n"
                 "def one_call():\n"
                 "    return len(sync.GetData(sql))\n",
                 scope);
        const py::object pythonCall = scope["one_call"];

        tallygate::CSync sync;
        tallygate::Json rows;
        std::size_t seen = 0;
        const auto cppCall = [&] {
            if (!sync.GetData(sql, &rows)) std::fprintf(stderr, "GetData failed\n");
            seen += rows.size();
        };
        const auto conversion = [&] { seen += py::len(tallygate::python::ToPython(rows)); };

        constexpr int kCalls = 1000;
        for (int i = 0; i < 50; ++i) {
            cppCall();
            seen += pythonCall().cast<std::size_t>();
        }
        // Which of the two goes first alternates, so neither always finds
        // the caches or the server thread in the other's wake.
        std::vector<double> cpp, fromPython, converting, added;
        for (int i = 0; i < kCalls; ++i) {
            double tCpp = 0, tPython = 0;
            if (i % 2) tCpp = PerCallMicros(1, cppCall);
            tPython = PerCallMicros(1, [&] { seen += pythonCall().cast<std::size_t>(); });
            if (!(i % 2)) tCpp = PerCallMicros(1, cppCall);
            const double tConvert = PerCallMicros(1, conversion);
            cpp.push_back(tCpp);
            fromPython.push_back(tPython);
            converting.push_back(tConvert);
            added.push_back((tPython - tConvert) / tCpp - 1.0);
        }
        const double a = Median(cpp), b = Median(fromPython), c = Median(converting);
        std::printf("answer %zu bytes, 1,000 rows, %d calls each, rows seen %zu\n", answer.size(), kCalls, seen);
        std::printf("median per call: C++ GetData %.0f us, Python GetData %.0f us, payload to Python objects %.0f us\n",
                    a, b, c);
        std::printf("conversion of the payload alone: %.1f %% of the C++ call\n", 100.0 * c / a);
        std::printf("binding apart from the conversion, from the medians:  %+.1f %% on the C++ call (target < 5 %%)\n",
                    100.0 * ((b - c) / a - 1.0));
        std::printf("binding apart from the conversion, median per pair: %+.1f %% on the C++ call (target < 5 %%)\n",
                    100.0 * Median(added));
    }
    return 0;
}
