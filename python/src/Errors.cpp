// C++ failures as the exceptions of tallygate._errors: a call that returned
// false by its kind, a refused setting as SettingsError, any other failure
// of the library as Error.
#include <tallygate/CSync.h>
#include <tallygate/Settings.h>

#include "Bindings.h"

namespace tallygate::python {

namespace {

using namespace pybind11::literals;

const char* ClassOf(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Transport:
        case ErrorKind::HttpStatus: return "TransportError";
        case ErrorKind::Timeout: return "TimeoutError";
        case ErrorKind::Platform: return "PlatformError";
        case ErrorKind::Usage: return "SettingsError";
        case ErrorKind::None: break;
    }
    return "CallError";
}

// Python texts break lines with "\n"; the library's own texts use CR LF.
std::string PythonLines(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

void Raise(const char* name, const std::string& text, py::object kind, const CallError& numbers = {}) {
    const py::object cls = py::module_::import("tallygate._errors").attr(name);
    const py::object code = numbers.code.empty() ? py::object(py::none()) : py::object(py::str(numbers.code));
    const py::object error =
        cls(PythonLines(text), "kind"_a = kind, "code"_a = code, "http_status"_a = numbers.httpStatus);
    PyErr_SetObject(cls.ptr(), error.ptr());
}

void Translate(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const CallFailed& e) {
        Raise(ClassOf(e.error().kind), e.error().text, py::str(KindName(e.error().kind)), e.error());
    } catch (const SettingsError& e) {
        Raise("SettingsError", e.what(), py::none());
    } catch (const Error& e) {
        Raise("Error", e.what(), py::none());
    }
}

}  // namespace

void ThrowCallFailed(std::string text) { throw CallFailed(CSync().LastError(), std::move(text)); }

void BindErrors(py::module_&) { py::register_exception_translator(&Translate); }

}  // namespace tallygate::python
