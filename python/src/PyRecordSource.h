#pragma once
// Any Python iterable of mappings as a record source: a list of dicts, or an
// sqlite3 cursor whose row_factory is sqlite3.Row. Each row's keys() give the
// column names in order and row[key] the values. A DB-API cursor's rows may
// also be plain sequences: its description names their columns.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include <tallygate/RecordSource.h>

namespace tallygate::python {

namespace py = pybind11;

class PyRecordSource : public RecordSource {
public:
    explicit PyRecordSource(py::object rows);

    // Starts iterating afresh: a list is read again, a cursor goes on from
    // where it stands (a spent cursor gives no rows).
    void MoveFirst() override;
    bool Eof() const override { return !current_; }
    std::vector<Field> fields() const override;
    void MoveNext() override;

private:
    py::object rows_;
    std::vector<std::string> described_;  // the cursor's column names
    py::object iterator_;
    py::object current_;
};

}  // namespace tallygate::python
