// tallygate.settings: the per-user settings store the library and the
// command line use, and the calling thread's working settings.
#include <algorithm>
#include <array>
#include <string_view>

#include <pybind11/stl.h>

#include <tallygate/Error.h>

#include "Bindings.h"
#include "CData.h"
#include "Settings.h"
#include "ThreadContext.h"

namespace tallygate::python {

namespace {

using namespace pybind11::literals;

// One member of the working settings: a text, a switch, or the channel.
struct WorkingKey {
    std::string_view name;
    std::string CData::*text = nullptr;
    bool CData::*flag = nullptr;
};

const std::array<WorkingKey, 18> kWorkingKeys{{
    {"Channel"},
    {"APISvrIP", &CData::APISvrIP},
    {"APISvrPort", &CData::APISvrPort},
    {"eid", &CData::eid},
    {"client_id", &CData::client_id},
    {"client_secret", &CData::client_secret},
    {"auth_token", &CData::auth_token},
    {"netid", &CData::netid},
    {"DBServerIP", &CData::DBServerIP},
    {"AccountDB", &CData::AccountDB},
    {"SSHServerIP", &CData::SSHServerIP},
    {"PostAndReturn", &CData::PostAndReturn},
    {"PostDesc", &CData::PostDesc},
    {"isencrypt", nullptr, &CData::isencrypt},
    {"async", nullptr, &CData::async},
    {"Encode", nullptr, &CData::Encode},
    {"NoValNoField", nullptr, &CData::NoValNoField},
    {"ForGetEg", nullptr, &CData::ForGetEg},
}};

const WorkingKey& FindWorkingKey(const std::string& name) {
    const auto found = std::find_if(kWorkingKeys.begin(), kWorkingKeys.end(),
                                    [&name](const WorkingKey& key) { return key.name == name; });
    if (found == kWorkingKeys.end()) throw py::key_error(name);
    return *found;
}

// The calling thread's working settings, loaded from the store the first
// time the thread uses the library.
CData& Working() {
    EnsureStarted();
    return WorkingSettings();
}

py::object GetWorking(const std::string& name) {
    const WorkingKey& key = FindWorkingKey(name);
    const CData& working = Working();
    if (key.text) return py::str(working.*key.text);
    if (key.flag) return py::bool_(working.*key.flag);
    return py::int_(static_cast<int>(working.Channel));
}

void SetWorking(const std::string& name, py::handle value) {
    const WorkingKey& key = FindWorkingKey(name);
    CData& working = Working();
    if (key.text) {
        working.*key.text = value.cast<std::string>();
    } else if (key.flag) {
        working.*key.flag = value.cast<bool>();
    } else {
        working.Channel = static_cast<ChannelType>(value.cast<std::int32_t>());
    }
}

py::list WorkingNames() {
    py::list names;
    for (const WorkingKey& key : kWorkingKeys) names.append(py::str(key.name.data(), key.name.size()));
    return names;
}

// The working settings of whichever thread reads them, as a mapping.
struct WorkingView {};

}  // namespace

void BindSettings(py::module_& m) {
    py::module_ settings = m.def_submodule(
        "settings", "The per-user settings store (section \"Tallygate\") and the calling thread's working settings.");
    settings.def(
        "read", [](const std::string& key, const std::string& fallback) { return ReadSetting(key, fallback); },
        "key"_a, "default"_a = "", "The stored text of key, or default when the store has none.");
    settings.def(
        "write",
        [](const std::string& key, const std::string& value) {
            WriteSetting(key, value);
            LoadSettings();
        },
        "key"_a, "value"_a,
        "Stores the text and reloads the calling thread's settings from the store, as confirming the channel "
        "dialog does.");
    settings.def("load", &LoadSettings, "Reloads the calling thread's saved and working settings from the store.");

    py::class_<WorkingView>(settings, "WorkingSettings",
                            "The calling thread's working settings: every call of this thread reads them; other "
                            "threads and the store are not touched.")
        .def("__getitem__", [](const WorkingView&, const std::string& name) { return GetWorking(name); })
        .def("__setitem__", [](const WorkingView&, const std::string& name, py::handle value) { SetWorking(name, value); })
        .def("__contains__", [](const WorkingView&, const std::string& name) {
            return std::any_of(kWorkingKeys.begin(), kWorkingKeys.end(),
                               [&name](const WorkingKey& key) { return key.name == name; });
        })
        .def("__iter__", [](const WorkingView&) { return WorkingNames().attr("__iter__")(); })
        .def("__len__", [](const WorkingView&) { return kWorkingKeys.size(); })
        .def("keys", [](const WorkingView&) { return WorkingNames(); });
    settings.attr("working") = WorkingView{};
}

}  // namespace tallygate::python
