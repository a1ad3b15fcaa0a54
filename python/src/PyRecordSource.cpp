#include "PyRecordSource.h"

#include "Convert.h"

namespace tallygate::python {

void PyRecordSource::MoveFirst() {
    iterator_ = py::iter(rows_);
    MoveNext();
}

void PyRecordSource::MoveNext() {
    PyObject* next = PyIter_Next(iterator_.ptr());
    if (!next && PyErr_Occurred()) throw py::error_already_set();
    current_ = py::reinterpret_steal<py::object>(next);
}

std::vector<RecordSource::Field> PyRecordSource::fields() const {
    if (!py::hasattr(current_, "keys")) {
        throw py::type_error("LoadRs reads rows that are mappings (dict, sqlite3.Row), not " +
                             py::str(py::type::handle_of(current_).attr("__name__")).cast<std::string>());
    }
    std::vector<Field> columns;
    for (py::handle key : current_.attr("keys")()) {
        columns.push_back({py::str(key).cast<std::string>(), VariantFromPython(current_[key])});
    }
    return columns;
}

}  // namespace tallygate::python
