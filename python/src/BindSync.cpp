// CSync, CComm and CUrlParas. Every call that goes to the network releases
// the GIL while it waits, so other Python threads run meanwhile, and can be
// interrupted with Ctrl+C.
#include <thread>

#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <tallygate/CComm.h>
#include <tallygate/CSync.h>
#include <tallygate/Error.h>

#include "Bindings.h"
#include "Convert.h"
#include "Waiting.h"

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

// Runs one call and hands back its payload as Python objects, or raises
// the CallError its failure's kind names.
template <class Call>
py::object Payload(const SyncObject& sync, Call call) {
    sync.CheckThread();
    Json data;
    std::string error;
    if (!WhileWaiting([&] { return call(data, error); })) throw CallFailed(sync.LastError(), error);
    return ToPython(data);
}

py::object StartDate(SyncObject& sync) {
    sync.CheckThread();
    DateTime start{};
    std::string error;
    const bool ok = WhileWaiting([&] { return sync.GetStartDateForSyncBill(start, &error); });
    if (ok) return ToPython(start);
    if (!error.empty()) throw CallFailed(sync.LastError(), error);
    return py::none();  // the answer carried no start date
}

// Handlers run on the calling thread while it waits without the GIL. A
// handler may end its own subscription; the library then lets go of it
// during the wait, so its last reference is dropped with the GIL taken.
CSync::Subscription Subscribe(SyncObject& sync, py::function handler) {
    sync.CheckThread();
    const std::shared_ptr<py::function> held(new py::function(std::move(handler)), [](py::function* done) {
        py::gil_scoped_acquire taken;
        delete done;
    });
    return sync.OnMsg([held](const std::string& Tag, const std::string& sMsg) {
        py::gil_scoped_acquire taken;
        (*held)(Tag, sMsg);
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
        ThrowCallFailed(std::move(error));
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
        .def("PostData", &PostData, "sUrl"_a, "sData"_a, "bGet"_a = false, Doc("CComm.PostData"));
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

    py::class_<SyncObject>(m, "CSync", Doc("CSync"))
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
             "sCustData"_a = "", Doc("CSync.SendCustData"))
        .def("SendData",
             [](SyncObject& s, std::string sData, const std::string& Tag) {
                 return Payload(s, [&](Json& data, std::string& error) { return s.SendData(&sData, &data, &error, Tag); });
             },
             "sData"_a = "", "Tag"_a = "", Doc("CSync.SendData"))
        .def("GetData",
             [](SyncObject& s, const std::string& sSql, const std::string& Tag) {
                 return Payload(s, [&](Json& data, std::string& error) { return s.GetData(sSql, &data, &error, Tag); });
             },
             "sSql"_a, "Tag"_a = "", Doc("CSync.GetData"))
        .def("GetAcctList",
             [](SyncObject& s) {
                 return Payload(s, [&](Json& data, std::string& error) { return s.GetAcctList(&data, &error); });
             },
             Doc("CSync.GetAcctList"))
        .def("GetStartDateForSyncBill", &StartDate, Doc("CSync.GetStartDateForSyncBill"))
        .def("ReplaceCustData", &ReplaceCustData, "oCustData"_a, Doc("CSync.ReplaceCustData"))
        .def("ResetParas", [](SyncObject& s) {
            s.CheckThread();
            s.ResetParas();
        })
        .def("OnMsg", &Subscribe, "handler"_a, Doc("CSync.OnMsg"))
        .def(
            "RemoveOnMsg",
            [](SyncObject& s, CSync::Subscription subscription) {
                s.CheckThread();
                s.RemoveOnMsg(subscription);
            },
            "subscription"_a, Doc("CSync.RemoveOnMsg"));
}

}  // namespace tallygate::python
