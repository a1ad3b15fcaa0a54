#pragma once
// The parts of the Python module "tallygate", each bound in its own file.
#include <exception>
#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include <tallygate/CallError.h>

namespace tallygate::python {

namespace py = pybind11;

// A call that returned false: raised in Python as the subclass of
// tallygate.CallError its kind names, carrying the numbers behind it.
class CallFailed : public std::exception {
public:
    // The kind and numbers come from the thread's last call; the text is
    // what the call returned.
    CallFailed(const CallError& last, std::string text) : error_(last) { error_.text = std::move(text); }
    const CallError& error() const { return error_; }
    const char* what() const noexcept override { return error_.text.c_str(); }

private:
    CallError error_;
};

// Raises CallFailed with the text and the calling thread's last error.
[[noreturn]] void ThrowCallFailed(std::string text);

// The docstring the type stubs give name ("CSync.GetData",
// "settings.read"); a name the stubs do not document stops the import, so
// a binding never goes without the text its stub promises.
const char* Doc(std::string_view name);

void BindErrors(py::module_& m);
void BindSync(py::module_& m);
void BindCustdata(py::module_& m);
void BindSettings(py::module_& m);
void BindPush(py::module_& m);

}  // namespace tallygate::python
