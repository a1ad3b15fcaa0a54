/*
 * Converts between Python objects and the library's Json, Variant and DateTime values.
 * JsonFromPython walks a Python value through ToJson, which dispatches on its type and hands dicts
 * to MembersToJson and lists or tuples to ItemsToJson. One ContainerPath per conversion records
 * the containers still open, so that self-containing or too-deep nesting is refused. ToPython goes
 * the other way for each Json type, a visitor handles Variant, and dates cross through Python's
 * datetime module.
 */
#include "Convert.h"

#include <algorithm>
#include <chrono>
#include <variant>
#include <vector>

#include "WebApi.h"

namespace tallygate::python {

namespace {

// The import is repeated on each call; Python returns the module it has already loaded.
py::object DatetimeType(const char* name) { return py::module_::import("datetime").attr(name); }

int IntAttr(py::handle object, const char* name) { return object.attr(name).cast<int>(); }

// Builds the local calendar day from the year, month and day attributes; with withTime it adds
// hour, minute and second. Microseconds and tzinfo are never read, so a date or datetime becomes a
// naive local time to the second.
DateTime DateTimeFromPython(py::handle value, bool withTime) {
    using namespace std::chrono;
    const year_month_day date{year(IntAttr(value, "year")), month(static_cast<unsigned>(IntAttr(value, "month"))),
                              day(static_cast<unsigned>(IntAttr(value, "day")))};
    DateTime when = local_days(date);
    if (withTime) when += hours(IntAttr(value, "hour")) + minutes(IntAttr(value, "minute")) + seconds(IntAttr(value, "second"));
    return when;
}

// The containers being converted, outermost first: a dict or list that
// contains itself would otherwise be followed for ever, and one nested past
// the JSON depth limit would take the interpreter's stack with it.
class ContainerPath {
public:
    // Compares containers by identity, so a list holding the same sublist twice passes (each visit
    // is entered and left in turn), while a list appended to itself is refused. Once kMaxJsonDepth
    // containers are open, the next one is refused.
    void Enter(py::handle container) {
        if (std::find(open_.begin(), open_.end(), container.ptr()) != open_.end()) {
            throw py::value_error("cannot be written as JSON: " + TypeName(container) + " contains itself");
        }
        if (open_.size() == static_cast<std::size_t>(kMaxJsonDepth)) {
            throw py::value_error("cannot be written as JSON: nested deeper than " + std::to_string(kMaxJsonDepth) +
                                  " levels");
        }
        open_.push_back(container.ptr());
    }
    void Leave() { open_.pop_back(); }

private:
    static std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

    std::vector<PyObject*> open_;
};

Json ToJson(py::handle value, ContainerPath& path);

Json MembersToJson(py::handle value, ContainerPath& path) {
    Json members = Json::object();
    for (const auto& [key, item] : value.cast<py::dict>()) {
        // Keys must already be str; int keys are refused, not turned into text.
        if (!py::isinstance<py::str>(key)) throw py::type_error("JSON object keys must be str");
        members[key.cast<std::string>()] = ToJson(item, path);
    }
    return members;
}

Json ItemsToJson(py::handle value, ContainerPath& path) {
    Json items = Json::array();
    for (py::handle item : value) items.push_back(ToJson(item, path));
    return items;
}

Json ToJson(py::handle value, ContainerPath& path) {
    if (value.is_none()) return nullptr;
    // bool is checked before int because Python's bool subclasses int, and True would otherwise
    // become 1.
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
    if (py::isinstance<py::int_>(value)) return value.cast<std::int64_t>();
    if (py::isinstance<py::float_>(value)) return value.cast<double>();
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    const bool isDict = py::isinstance<py::dict>(value);
    // Tuples become arrays just as lists do; sets, bytes, datetimes and any other type raise
    // TypeError showing the value's repr.
    if (!isDict && !py::isinstance<py::list>(value) && !py::isinstance<py::tuple>(value)) {
        throw py::type_error("cannot be written as JSON: " + py::repr(value).cast<std::string>());
    }
    // Entered before going down and left after, so the path holds exactly the chain of containers
    // from the root down to the one being converted.
    path.Enter(value);
    Json container = isDict ? MembersToJson(value, path) : ItemsToJson(value, path);
    path.Leave();
    return container;
}

struct VariantToPython {
    // An empty Variant and NullValue both read as None.
    py::object operator()(std::monostate) const { return py::none(); }
    py::object operator()(NullValue) const { return py::none(); }
    py::object operator()(const std::string& text) const { return py::str(text); }
    py::object operator()(std::int64_t number) const { return py::int_(number); }
    py::object operator()(double number) const { return py::float_(number); }
    py::object operator()(bool flag) const { return py::bool_(flag); }
    py::object operator()(DateTime when) const { return ToPython(when); }
};

}  // namespace

py::object ToPython(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            py::dict members;
            for (auto it = value.begin(); it != value.end(); ++it) members[py::str(it.key())] = ToPython(it.value());
            return members;
        }
        case Json::value_t::array: {
            // The list is created at its full size and then filled by index.
            py::list items(value.size());
            std::size_t i = 0;
            for (const Json& item : value) items[i++] = ToPython(item);
            return items;
        }
        case Json::value_t::string: return py::str(value.get_ref<const std::string&>());
        case Json::value_t::boolean: return py::bool_(value.get<bool>());
        case Json::value_t::number_integer: return py::int_(value.get<std::int64_t>());
        // Unsigned numbers are read as uint64, so values above the int64 range keep their exact
        // value.
        case Json::value_t::number_unsigned: return py::int_(value.get<std::uint64_t>());
        case Json::value_t::number_float: return py::float_(value.get<double>());
        case Json::value_t::binary: {
            const auto& bytes = value.get_binary();
            return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        case Json::value_t::null:
        // null and discarded fall through to None.
        case Json::value_t::discarded: break;
    }
    return py::none();
}

Json JsonFromPython(py::handle value) {
    ContainerPath path;
    return ToJson(value, path);
}

py::object ToPython(const Variant& value) { return std::visit(VariantToPython{}, value.storage()); }

py::object ToPython(DateTime when) {
    using namespace std::chrono;
    // Floors to the start of the day and splits what remains into hours, minutes and seconds; any
    // fraction of a second is not passed on.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    return DatetimeType("datetime")(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                                    static_cast<unsigned>(date.day()), time.hours().count(), time.minutes().count(),
                                    time.seconds().count());
}

// bool is tested before int, and datetime before date, because datetime subclasses date and would
// otherwise lose its time. bytes are taken as raw text, and anything else becomes its str() text,
// so no value is refused here.
Variant VariantFromPython(py::handle value) {
    if (value.is_none()) return Null;
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
    if (py::isinstance<py::int_>(value)) return value.cast<std::int64_t>();
    if (py::isinstance<py::float_>(value)) return value.cast<double>();
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (py::isinstance<py::bytes>(value)) return value.cast<std::string>();
    if (py::isinstance(value, DatetimeType("datetime"))) return DateTimeFromPython(value, true);
    if (py::isinstance(value, DatetimeType("date"))) return DateTimeFromPython(value, false);
    return py::str(value).cast<std::string>();
}

}  // namespace tallygate::python
