// The Python module "tallygate" (imported through the package of that name).
#include <tallygate/Error.h>

#include "Bindings.h"

PYBIND11_MODULE(_tallygate, m) {
    namespace py = pybind11;
    using namespace tallygate::python;
    m.doc() = "The Tallygate client kit: calls to the accounting platform and the custdata classes.";
    py::register_exception<tallygate::Error>(m, "Error", PyExc_RuntimeError);
    py::register_exception<CallFailed>(m, "CallError", PyExc_Exception);
    BindCustdata(m);
    BindSync(m);
    BindSettings(m);
    BindPush(m);
}
