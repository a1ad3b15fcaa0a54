/*
 * PyRecordSource adapts a Python iterable to RecordSource so that the library's loaders can read
 * rows from it. MoveFirst creates the iterator and reads the first row. Eof is true once current_
 * is empty, and MoveNext advances to the next row. fields() turns the current row into named
 * Variant values, either through the row's keys() or through the column names taken from the
 * cursor's description.
 */
#include "PyRecordSource.h"

#include "Convert.h"

namespace tallygate::python {

PyRecordSource::PyRecordSource(py::object rows) : rows_(std::move(rows)) {
    // An iterable with no description attribute, such as a list of dicts, leaves described_ empty.
    const py::object description = py::getattr(rows_, "description", py::none());
    if (description.is_none()) return;
    // Each entry of description is a sequence whose first item is the column name, converted with
    // str().
    for (py::handle column : description) described_.push_back(py::str(column[py::int_(0)]).cast<std::string>());
}

void PyRecordSource::MoveFirst() {
    iterator_ = py::iter(rows_);
    MoveNext();
}

void PyRecordSource::MoveNext() {
    // PyIter_Next returns null both at the end and on error, so only a pending Python error is
    // raised. At the end, current_ becomes empty and Eof() turns true.
    PyObject* next = PyIter_Next(iterator_.ptr());
    if (!next && PyErr_Occurred()) throw py::error_already_set();
    current_ = py::reinterpret_steal<py::object>(next);
}

std::vector<RecordSource::Field> PyRecordSource::fields() const {
    std::vector<Field> columns;
    // Rows without keys() are read by position only when the cursor named its columns. For
    // example, 3 described names and a 2-value row give 2 fields.
    if (!py::hasattr(current_, "keys") && !described_.empty() && py::isinstance<py::sequence>(current_)) {
        const py::sequence values = current_.cast<py::sequence>();
        for (std::size_t i = 0; i < described_.size() && i < values.size(); ++i) {
            columns.push_back({described_[i], VariantFromPython(values[i])});
        }
        return columns;
    }
    // A row that has no keys() and cannot be read by position fails with the name of its Python
    // type.
    if (!py::hasattr(current_, "keys")) {
        throw py::type_error("LoadRs reads rows that are mappings (dict, sqlite3.Row) or rows of a cursor, not " +
                             py::str(py::type::handle_of(current_).attr("__name__")).cast<std::string>());
    }
    for (py::handle key : current_.attr("keys")()) {
        columns.push_back({py::str(key).cast<std::string>(), VariantFromPython(current_[key])});
    }
    return columns;
}

}  // namespace tallygate::python
