#pragma once
// How values cross between the SDK and Python: JSON payloads become dicts
// (members in order), lists, str, int, float, bool and None; field values
// become str, int, float, bool, datetime.datetime or None.
#include <pybind11/pybind11.h>

#include <tallygate/Json.h>
#include <tallygate/Variant.h>

namespace tallygate::python {

namespace py = pybind11;

py::object ToPython(const Json& value);
// dict, list, tuple, str, int, float, bool and None; anything else is a
// TypeError. A dict or list that contains itself, or containers nested
// deeper than JSON may be here (512 levels), are a ValueError.
Json JsonFromPython(py::handle value);

py::object ToPython(const Variant& value);
py::object ToPython(DateTime when);
// None -> Null, bool, int, float, str, bytes (as its bytes), datetime.datetime
// and datetime.date (at midnight); any other object by its str() text, as a
// value joined into a text would read.
Variant VariantFromPython(py::handle value);

}  // namespace tallygate::python
