// CSync, CComm and CUrlParas. Every call that goes to the network releases
// the GIL while it waits, so other Python threads run meanwhile, and can be
// interrupted with Ctrl+C.
#include <chrono>
#include <functional>
#include <thread>

#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <tallygate/CComm.h>
#include <tallygate/CSync.h>
#include <tallygate/Error.h>
#include <tallygate/EventPump.h>

#include "Bindings.h"
#include "Convert.h"

namespace tallygate::python {

namespace {

using namespace pybind11::literals;

// A CSync belongs to the thread that made it, as in C++. With the GIL
// released during a call, two threads sharing one would race on it, so the
// binding refuses a call from any other thread.
class SyncObject : public CSync {
public:
    void CheckThread() const {
        if (std::this_thread::get_id() != owner_) {
            throw Error("this CSync belongs to another thread; make one CSync per thread");
        }
    }

private:
    std::thread::id owner_ = std::this_thread::get_id();
};

// Python runs its signal handlers only in the main thread, and only when
// asked to while C++ code runs. Without asking, Ctrl+C would be seen only
// after the answer came, up to 30 seconds later. The wait's event pump asks
// every few milliseconds, taking the GIL for that moment; a handler that
// raises (KeyboardInterrupt) is thrown out of the wait, which abandons the
// request: the transfer is dropped and the next call starts afresh.
class SignalsDuringWait {
public:
    SignalsDuringWait() : previous_(GetEventPump()) {
        if (!OnMainThread()) return;
        SetEventPump([previous = previous_, next = Clock::now()]() mutable {
            if (previous) previous();
            if (Clock::now() < next) return;
            next = Clock::now() + kCheckEvery;
            py::gil_scoped_acquire held;
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        });
    }
    ~SignalsDuringWait() { SetEventPump(previous_); }
    SignalsDuringWait(const SignalsDuringWait&) = delete;
    SignalsDuringWait& operator=(const SignalsDuringWait&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    // Often enough for a prompt Ctrl+C; rarely enough that a long answer
    // arriving in many pieces does not queue for the GIL on each one.
    static constexpr std::chrono::milliseconds kCheckEvery{20};

    static bool OnMainThread() {
        return py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>() ==
               PyThread_get_thread_ident();
    }

    std::function<void()> previous_;
};

// Runs a call that waits for the network without the GIL, interruptible.
template <class Call>
auto WhileWaiting(Call call) {
    const SignalsDuringWait signals;
    py::gil_scoped_release released;
    return call();
}

// Runs one call and hands back its payload as Python objects, or raises
// CallError with its text.
template <class Call>
py::object Payload(const SyncObject& sync, Call call) {
    sync.CheckThread();
    Json data;
    std::string error;
    if (!WhileWaiting([&] { return call(data, error); })) throw CallFailed(error);
    return ToPython(data);
}

py::object StartDate(SyncObject& sync) {
    sync.CheckThread();
    DateTime start{};
    std::string error;
    const bool ok = WhileWaiting([&] { return sync.GetStartDateForSyncBill(start, &error); });
    if (ok) return ToPython(start);
    if (!error.empty()) throw CallFailed(error);
    return py::none();  // the answer carried no start date
}

// Handlers run on the calling thread while it waits without the GIL.
void Subscribe(SyncObject& sync, py::function handler) {
    sync.OnMsg([handler = std::move(handler)](const std::string& Tag, const std::string& sMsg) {
        py::gil_scoped_acquire held;
        handler(Tag, sMsg);
    });
}

// The custdata document is changed in place, as the caller's object.
void ReplaceCustData(const SyncObject& sync, py::object oCustData) {
    if (!py::isinstance<py::dict>(oCustData)) return;
    Json document = JsonFromPython(oCustData);
    sync.ReplaceCustData(document);
    py::dict target = oCustData.cast<py::dict>();
    target.clear();
    target.attr("update")(ToPython(document));
}

std::string PostData(CComm& comm, const std::string& sUrl, const std::string& sData, bool bGet) {
    std::string answer, error;
    if (!WhileWaiting([&] { return comm.PostData(sUrl, sData, bGet, nullptr, &answer, &error); })) {
        throw CallFailed(error);
    }
    return answer;
}

void BindUrlParas(py::module_& m) {
    py::class_<CUrlParas, std::shared_ptr<CUrlParas>>(m, "CUrlParas")
        .def(py::init<>())
        .def_property_readonly("eid", &CUrlParas::eid)
        .def_readwrite("client_id", &CUrlParas::client_id)
        .def_readwrite("client_secret", &CUrlParas::client_secret)
        .def_readwrite("auth_token", &CUrlParas::auth_token)
        .def_readwrite("netid", &CUrlParas::netid)
        .def_readwrite("Method", &CUrlParas::Method)
        .def_readwrite("Ver", &CUrlParas::Ver)
        .def_readwrite("CustData", &CUrlParas::CustData)
        .def_readwrite("isencrypt", &CUrlParas::isencrypt)
        .def("GetParas", &CUrlParas::GetParas, "sCustData"_a = "");
}

void BindComm(py::module_& m) {
    py::class_<CComm>(m, "CComm")
        .def(py::init<>())
        .def_static("DESDecrypt", &CComm::DESDecrypt, "sText"_a)
        .def_static("DESEncrypt", &CComm::DESEncrypt, "sText"_a)
        .def("PostData", &PostData, "sUrl"_a, "sData"_a, "bGet"_a = false);
}

}  // namespace

void BindSync(py::module_& m) {
    py::enum_<ChannelType>(m, "ChannelType")
        .value("eSDK", eSDK)
        .value("eLAN", eLAN)
        .value("eWAN", eWAN)
        .export_values();
    BindUrlParas(m);
    BindComm(m);

    py::class_<SyncObject>(m, "CSync")
        .def(py::init<>())
        .def_property("Encode", py::overload_cast<>(&CSync::Encode, py::const_), py::overload_cast<bool>(&CSync::Encode))
        .def_property("NoValNoField", py::overload_cast<>(&CSync::NoValNoField, py::const_),
                      py::overload_cast<bool>(&CSync::NoValNoField))
        .def_property("ForGetEg", py::overload_cast<>(&CSync::ForGetEg, py::const_), py::overload_cast<bool>(&CSync::ForGetEg))
        .def_property_readonly("UrlParas", &CSync::UrlParas)
        .def_property("PostAndReturn", py::overload_cast<>(&CSync::PostAndReturn, py::const_),
                      py::overload_cast<const std::string&>(&CSync::PostAndReturn))
        .def_property("PostDesc", py::overload_cast<>(&CSync::PostDesc, py::const_),
                      py::overload_cast<const std::string&>(&CSync::PostDesc))
        .def_property_readonly("Channel", &CSync::Channel)
        .def_property_readonly("RouterUrl", &CSync::RouterUrl)
        .def("SendCustData",
             [](SyncObject& s, const std::string& sCustData) {
                 return Payload(s, [&](Json& data, std::string& error) { return s.SendCustData(sCustData, &data, &error); });
             },
             "sCustData"_a = "")
        .def("SendData",
             [](SyncObject& s, std::string sData, const std::string& Tag) {
                 return Payload(s, [&](Json& data, std::string& error) { return s.SendData(&sData, &data, &error, Tag); });
             },
             "sData"_a = "", "Tag"_a = "")
        .def("GetData",
             [](SyncObject& s, const std::string& sSql, const std::string& Tag) {
                 return Payload(s, [&](Json& data, std::string& error) { return s.GetData(sSql, &data, &error, Tag); });
             },
             "sSql"_a, "Tag"_a = "")
        .def("GetAcctList",
             [](SyncObject& s) {
                 return Payload(s, [&](Json& data, std::string& error) { return s.GetAcctList(&data, &error); });
             })
        .def("GetStartDateForSyncBill", &StartDate)
        .def("ReplaceCustData", &ReplaceCustData, "oCustData"_a)
        .def("ResetParas", [](SyncObject& s) {
            s.CheckThread();
            s.ResetParas();
        })
        .def("OnMsg", &Subscribe, "handler"_a);
}

}  // namespace tallygate::python
