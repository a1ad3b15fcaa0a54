// The custdata classes. Lists count from 1 in Item and Remove, as in C++;
// Python's len() and iteration work on them too. An index out of range gives
// None or changes nothing, never an error.
#include <cstdint>
#include <limits>

#include <pybind11/stl.h>

#include <tallygate/CRJ.h>
#include <tallygate/Error.h>

#include "Bindings.h"
#include "Convert.h"
#include "PyRecordSource.h"

namespace tallygate::python {

namespace {

using namespace pybind11::literals;

// Positions of the custdata lists are 16-bit.
constexpr std::size_t kMaxRecordSetRows = std::numeric_limits<std::int16_t>::max();

// Iteration, len() and the shared 1-based members of both lists.
template <class List, class Class>
void BindListMembers(Class& cls) {
    cls.def("__len__", [](const List& list) { return list.Count(); })
        .def("__iter__", [](const List& list) { return py::make_iterator(list.begin(), list.end()); },
             py::keep_alive<0, 1>())
        .def_property_readonly("Count", &List::Count)
        .def("AddObj", &List::AddObj, "vObj"_a)
        .def("Item", &List::Item, "Index"_a)
        .def("Remove", &List::Remove, "Index"_a)
        .def("Clear", &List::Clear)
        .def("toJson", [](const List& list) { return ToPython(list.toJson()); });
}

void BindField(py::module_& m) {
    py::class_<CRJField, std::shared_ptr<CRJField>>(m, "CRJField")
        .def(py::init<>())
        .def_readwrite("Name", &CRJField::Name)
        .def_property(
            "Value", [](const CRJField& field) { return ToPython(field.Value); },
            [](CRJField& field, py::handle value) { field.Value = VariantFromPython(value); })
        .def("__repr__", [](const CRJField& field) {
            return "CRJField(" + py::repr(py::str(field.Name)).cast<std::string>() + ", " +
                   py::repr(ToPython(field.Value)).cast<std::string>() + ")";
        });
}

void BindFields(py::module_& m) {
    py::class_<CRJFields, std::shared_ptr<CRJFields>> fields(m, "CRJFields", Doc("CRJFields"));
    fields.def(py::init<>())
        .def("Add", [](CRJFields& list, const std::string& vName) { return list.Add(vName); }, "vName"_a = "")
        .def("Add", [](CRJFields& list, const std::string& vName, py::handle vValue) {
            return list.Add(vName, VariantFromPython(vValue));
        }, "vName"_a, "vValue"_a)
        .def("Find", &CRJFields::Find, "vName"_a)
        .def("CopyItem", &CRJFields::CopyItem, "vTo"_a, "vFrom"_a);
    BindListMembers<CRJFields>(fields);
}

// A source that knows its length is checked before anything is appended,
// so a load that cannot fit leaves the set as it was; one that does not
// (a cursor) ends where the set is full, keeping the rows loaded so far.
void LoadRs(CRJRecordSet& set, py::object rs) {
    if (py::hasattr(rs, "__len__")) {
        const std::size_t rows = py::len(rs);
        if (static_cast<std::size_t>(set.Count()) + rows > kMaxRecordSetRows) {
            throw Error("CRJRecordSet holds at most " + std::to_string(kMaxRecordSetRows) + " rows: " +
                        std::to_string(rows) + " rows do not fit beside the " + std::to_string(set.Count()) +
                        " it holds; nothing was loaded");
        }
    }
    PyRecordSource source(std::move(rs));
    set.LoadRs(source);
}

void BindRecordSet(py::module_& m) {
    py::class_<CRJRecordSet, std::shared_ptr<CRJRecordSet>> rows(m, "CRJRecordSet", Doc("CRJRecordSet"));
    rows.def(py::init<>())
        .def("Add", &CRJRecordSet::Add, "vFields"_a = py::none())
        .def("LoadRs", &LoadRs, "rs"_a, Doc("CRJRecordSet.LoadRs"))
        .def("toString", &CRJRecordSet::toString);
    BindListMembers<CRJRecordSet>(rows);
}

void BindEnvelope(py::module_& m) {
    py::class_<CRJData, std::shared_ptr<CRJData>>(m, "CRJData")
        .def(py::init<>())
        .def_readwrite("DBServerIP", &CRJData::DBServerIP)
        .def_readwrite("Action", &CRJData::Action)
        .def_readwrite("Sql", &CRJData::Sql)
        .def_readwrite("Recordset", &CRJData::Recordset)
        .def("toJson", [](const CRJData& data) { return ToPython(data.toJson()); })
        .def("toString", &CRJData::toString);
    py::class_<CRJ, std::shared_ptr<CRJ>>(m, "CRJ")
        .def(py::init<>())
        .def_readwrite("ProductID", &CRJ::ProductID)
        .def_readwrite("AccountDB", &CRJ::AccountDB)
        .def_readwrite("UserID", &CRJ::UserID)
        .def_readwrite("PassWord", &CRJ::PassWord)
        .def_readwrite("CurrentPage", &CRJ::CurrentPage)
        .def_readwrite("ItemsOfPage", &CRJ::ItemsOfPage)
        .def_readwrite("Data", &CRJ::Data)
        .def("toJson", [](const CRJ& crj) { return ToPython(crj.toJson()); })
        .def("toString", &CRJ::toString);
}

}  // namespace

void BindCustdata(py::module_& m) {
    BindField(m);
    BindFields(m);
    BindRecordSet(m);
    BindEnvelope(m);
}

}  // namespace tallygate::python
