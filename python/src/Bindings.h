#pragma once
// The parts of the Python module "tallygate", each bound in its own file.
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

namespace tallygate::python {

namespace py = pybind11;

// A call that returned false: raised in Python as tallygate.CallError with
// the platform's or the transport's text.
class CallFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void BindSync(py::module_& m);
void BindCustdata(py::module_& m);
void BindSettings(py::module_& m);
void BindPush(py::module_& m);

}  // namespace tallygate::python
