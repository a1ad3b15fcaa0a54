// tallygate.settings: the settings without a screen, over the library's
// public settings and routing API. Values go in as str, int, float or bool
// and are checked by the library, which stores nothing when one is invalid.
#include <algorithm>
#include <cctype>
#include <string_view>

#include <pybind11/stl.h>

#include <tallygate/Routing.h>
#include <tallygate/Settings.h>

#include "Bindings.h"
#include "Settings.h"
#include "Waiting.h"

namespace tallygate::python {

namespace {

using namespace pybind11::literals;

// Compares two keys without regard to ASCII case, passing each byte through unsigned char so that
// bytes above 127 never reach tolower as negative values; because std::equal gets both ends, keys
// of different lengths never match, so "abc" matches "ABC" but not "abcd".
bool SameKey(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// The Python type a working value reads as; every other setting is a str.
enum class Reads { Text, Whole, Seconds, Switch };

// Finds the name in a fixed table of typed working settings using the case-blind compare, so a
// name written in any case reads with its table type; a name missing from the table reads as Text.
Reads ReadsAs(std::string_view name) {
    static constexpr std::pair<std::string_view, Reads> kTyped[] = {
        {keys::Channel, Reads::Whole},        {keys::Retries, Reads::Whole},
        {keys::Timeout, Reads::Seconds},      {keys::async, Reads::Switch},
        {keys::isencrypt, Reads::Switch},     {keys::Encode, Reads::Switch},
        {keys::NoValNoField, Reads::Switch},  {keys::ForGetEg, Reads::Switch},
        {keys::FailFastOnHttpError, Reads::Switch},
    };
    const auto found = std::find_if(std::begin(kTyped), std::end(kTyped),
                                    [name](const auto& typed) { return SameKey(typed.first, name); });
    return found == std::end(kTyped) ? Reads::Text : found->second;
}

// Turns the text the library holds into the Python type the setting reads as. Whole and Seconds go
// through Python's int() and float() on that text, so text that does not parse raises ValueError
// in Python. Switch is true only for exactly "True", so "true" or "1" read as False.
py::object Typed(std::string_view name, const std::string& text) {
    switch (ReadsAs(name)) {
        case Reads::Whole: return py::int_(py::str(text));
        case Reads::Seconds: return py::float_(py::str(text));
        case Reads::Switch: return py::bool_(text == "True");
        case Reads::Text: break;
    }
    // Reached only for Text, since every other case returns.
    return py::str(text);
}

// The text the library checks: a bool as its switch text, a whole number
// (an int, a ChannelType) in decimals, a float as Python writes it.
std::string SettingText(py::handle value) {
    // bool is tested first because Python's bool is a subclass of int and would otherwise pass the
    // index check below and be written as "1" or "0"; the switch text it gets here is the same
    // text that Typed reads back as True.
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "True" : "False";
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    // A float is written by Python's str(), so 2.5 becomes "2.5" and 3.0 becomes "3.0".
    if (py::isinstance<py::float_>(value)) return py::str(value);
    // Anything with __index__ is first reduced to a plain int, so str() writes its number rather
    // than an enum member's name. PyNumber_Index returns a new reference, hence reinterpret_steal,
    // and it returns null with the Python error already set when it fails.
    if (PyIndex_Check(value.ptr())) {
        const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
        if (!number) throw py::error_already_set();
        return py::str(number);
    }
    // Any other type, such as None or a list, is refused before the library sees it, and the
    // message names the type.
    throw py::type_error("a setting takes str, int, float or bool, not " +
                         py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

// Every value is turned into text before any write takes place, so one bad value raises and
// nothing is stored. Keys are cast to str, which raises for a non-str key, and the pairs keep the
// dict's iteration order.
SettingValues TextsOf(const py::dict& values) {
    SettingValues texts;
    for (const auto& [key, value] : values) texts.emplace_back(key.cast<std::string>(), SettingText(value));
    return texts;
}

// Built afresh from KnownSettings on each call and kept only for settings flagged working;
// iteration, len(), keys() and membership all read this list, so they agree with one another.
py::list WorkingNames() {
    py::list names;
    for (const SettingInfo& info : KnownSettings()) {
        if (info.working) names.append(py::str(info.name.data(), info.name.size()));
    }
    return names;
}

// A mapping that knows only its keys: a name it lacks is a KeyError, as
// any mapping's; a value the library refuses is a SettingsError.
py::object GetWorking(const std::string& name) {
    std::string text;
    try {
        text = ReadWorkingSetting(name);
    } catch (const SettingsError& e) {
        // Turning the library's SettingsError into KeyError lets code that expects a mapping catch
        // an unknown name the way it would for any dict.
        throw py::key_error(e.what());
    }
    return Typed(name, text);
}

py::list ListProductsOrRaise() {
    std::vector<Product> products;
    std::string error;
    // The listing runs inside WhileWaiting; a false result raises through ThrowCallFailed with the
    // text the call left in error.
    if (!WhileWaiting([&] { return ListProducts(products, &error); })) ThrowCallFailed(std::move(error));
    return py::cast(products);
}

void ChooseProductOrRaise(py::handle product) {
    // A Product object is chosen as it is. Any other argument is cast to str, which raises for
    // other types, and is chosen by name while waiting; the binding's default passes "".
    if (py::isinstance<Product>(product)) return ChooseProduct(product.cast<const Product&>());
    const std::string name = product.cast<std::string>();
    std::string error;
    if (!WhileWaiting([&] { return ChooseProduct(name, &error); })) ThrowCallFailed(std::move(error));
}

void BindKnown(py::module_& settings) {
    py::class_<SettingInfo>(settings, "SettingInfo", Doc("settings.SettingInfo"))
        .def_property_readonly("name", [](const SettingInfo& info) { return std::string(info.name); })
        .def_property_readonly("takes", [](const SettingInfo& info) { return std::string(info.takes); })
        .def_property_readonly("default", [](const SettingInfo& info) { return std::string(info.defaultValue); })
        .def_readonly("saved", &SettingInfo::saved)
        .def_readonly("working", &SettingInfo::working)
        .def_readonly("secret", &SettingInfo::secret)
        .def("__repr__", [](const SettingInfo& info) { return "SettingInfo(" + std::string(info.name) + ")"; });
    // The reference policy means Python neither copies nor frees the returned SettingInfo objects;
    // they point into the list KnownSettings returns.
    settings.def("known", &KnownSettings, py::return_value_policy::reference, Doc("settings.known"));
    // The value goes through SettingText first, so check judges the same text that write would
    // hand on; a Python type SettingText refuses raises TypeError instead of returning a result.
    settings.def(
        "check", [](const std::string& key, py::handle value) { return CheckSetting(key, SettingText(value)); },
        "key"_a, "value"_a, Doc("settings.check"));
}

void BindSaved(py::module_& settings) {
    settings.def("read", [](const std::string& key) { return ReadSavedSetting(key); }, "key"_a, Doc("settings.read"));
    settings.def(
        "read_all",
        [] {
            py::dict values;
            for (const auto& [key, value] : ReadSavedSettings()) values[py::str(key)] = value;
            return values;
        },
        Doc("settings.read_all"));
    // A single write is sent as a one-pair list, so it takes the same path through
    // WriteSavedSettings as update.
    settings.def(
        "write", [](const std::string& key, py::handle value) { WriteSavedSettings({{key, SettingText(value)}}); },
        "key"_a, "value"_a, Doc("settings.write"));
    settings.def("update", [](const py::dict& values) { WriteSavedSettings(TextsOf(values)); }, "values"_a,
                 Doc("settings.update"));
    settings.def("load", &LoadSettings, Doc("settings.load"));
}

void BindWorking(py::module_& settings) {
    // WorkingView holds no state, so every operation goes straight to the library; the one
    // instance stored as settings.working always shows the current working values.
    struct WorkingView {};
    py::class_<WorkingView>(settings, "WorkingSettings", Doc("settings.WorkingSettings"))
        .def("__getitem__", [](const WorkingView&, const std::string& name) { return GetWorking(name); })
        .def("__setitem__", [](const WorkingView&, const std::string& name, py::handle value) {
            // The value is turned into text here and then checked by the library, which stores
            // nothing when the value is invalid.
            WriteWorkingSetting(name, SettingText(value));
        })
        .def("__contains__", [](const WorkingView&, py::handle name) { return WorkingNames().contains(name); })
        .def("__iter__", [](const WorkingView&) { return WorkingNames().attr("__iter__")(); })
        .def("__len__", [](const WorkingView&) { return py::len(WorkingNames()); })
        .def("keys", [](const WorkingView&) { return WorkingNames(); });
    settings.attr("working") = WorkingView{};
}

void BindRouting(py::module_& settings) {
    py::class_<Product>(settings, "Product", Doc("settings.Product"))
        .def(py::init([](std::string name, std::string serverUrl, std::string netid) {
                 return Product{std::move(name), std::move(serverUrl), std::move(netid)};
             }),
             "name"_a, "serverUrl"_a, "netid"_a)
        .def_readwrite("name", &Product::name)
        .def_readwrite("serverUrl", &Product::serverUrl)
        .def_readwrite("netid", &Product::netid)
        .def("__repr__", [](const Product& product) {
            return "Product(" + py::repr(py::str(product.name)).cast<std::string>() + ", " +
                   py::repr(py::str(product.serverUrl)).cast<std::string>() + ", " +
                   py::repr(py::str(product.netid)).cast<std::string>() + ")";
        });
    settings.def("list_products", &ListProductsOrRaise, Doc("settings.list_products"));
    // product defaults to "", which ChooseProductOrRaise passes on as a name.
    settings.def("choose_product", &ChooseProductOrRaise, "product"_a = "", Doc("settings.choose_product"));
}

}  // namespace

// Everything is bound into a "settings" submodule of the module passed in.
void BindSettings(py::module_& m) {
    py::module_ settings = m.def_submodule("settings", Doc("settings"));
    BindKnown(settings);
    BindSaved(settings);
    BindWorking(settings);
    BindRouting(settings);
}

}  // namespace tallygate::python
