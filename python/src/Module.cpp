// The Python module "tallygate" (imported through the package of that name).
#include "Bindings.h"

PYBIND11_MODULE(_tallygate, m) {
    using namespace tallygate::python;
    m.doc() = "The Tallygate client kit: calls to the accounting platform and the custdata classes.";
    m.attr("__version__") = TALLYGATE_VERSION;
    BindErrors(m);
    BindCustdata(m);
    BindSync(m);
    BindSettings(m);
    BindPush(m);
}
