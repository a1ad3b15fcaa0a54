#pragma once
#include <tallygate/Export.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tallygate/CUrlParas.h>
#include <tallygate/CallError.h>
#include <tallygate/ChannelType.h>
#include <tallygate/Json.h>
#include <tallygate/Variant.h>

namespace tallygate {

// The facade client programs use to talk to the accounting platform.
//
// Every call starts from a fresh CUrlParas filled from the calling thread's
// working settings, posts its query text to the router of the current
// channel and returns true with the payload in *oRtnData, or false with the
// reason in *sErrMsg (and a null *oRtnData). Out-parameters may be left out;
// those given are emptied when the call starts, also when it then raises.
// A failure of the network is a false result like any other. Failures of
// the components underneath (a malformed router URL, a broken settings
// store) are raised as tallygate::Error.
//
// All CSync objects of a thread share its working settings: a switch set
// through one is seen by all, and PostAndReturn / PostDesc describe the
// thread's last call.
class TALLYGATE_API CSync {
public:
    using MsgHandler = std::function<void(const std::string& Tag, const std::string& sMsg)>;
    using Subscription = std::uint64_t;

    CSync();

    bool Encode() const;
    void Encode(bool on);
    bool NoValNoField() const;
    void NoValNoField(bool on);
    bool ForGetEg() const;
    void ForGetEg(bool on);
    const std::shared_ptr<CUrlParas>& UrlParas() const { return urlParas_; }
    std::string PostAndReturn() const;
    void PostAndReturn(const std::string& text);
    std::string PostDesc() const;
    void PostDesc(const std::string& text);

    // Posts a custdata text; an empty one posts the fresh default envelope.
    bool SendCustData(const std::string& sCustData = {}, Json* oRtnData = nullptr, std::string* sErrMsg = nullptr);
    // Posts a ready query text as it is. When *sData is empty (or sData is
    // left out) the default query text is built and written back into it.
    bool SendData(std::string* sData = nullptr, Json* oRtnData = nullptr, std::string* sErrMsg = nullptr,
                  const std::string& Tag = {});
    // Runs an SQL query against the working settings' account set.
    bool GetData(const std::string& sSql, Json* oRtnData = nullptr, std::string* sErrMsg = nullptr,
                 const std::string& Tag = {});
    // The account sets, each with "FAcctName" and "FDBName".
    bool GetAcctList(Json* oRtnData = nullptr, std::string* sErrMsg = nullptr);
    // The start date for synchronising bills; dtStart is left alone unless
    // the answer carries "start". A "start" that is no date raises Error.
    bool GetStartDateForSyncBill(DateTime& dtStart, std::string* sErrMsg = nullptr);
    // Adapts a parsed custdata object to the working settings: account set,
    // database server (dropped on the wide-area channel), an empty "Sql"
    // removed, "Async" following the async switch.
    void ReplaceCustData(Json& oCustData) const;
    // Replaces UrlParas by a fresh builder filled from the working settings.
    void ResetParas();

    // Shows the channel dialog modally, without an owner; true when the user
    // confirmed it. Lives in the dialogs library (link tallygate, not only
    // tallygate_core). Raises Error off the GUI thread, without a
    // QApplication, or while the dialog is already open.
    bool ShowCfg();

    ChannelType Channel() const;
    std::string RouterUrl() const;

    // The kind of failure that ended this thread's last call, with the
    // numbers behind it (HTTP status, the platform's code) and its text;
    // kind None after a call that succeeded. The calls above still return
    // true or false with the text as they always did.
    const CallError& LastError() const;

    // Subscribes to failures of SendData and GetData that were given a
    // non-empty Tag; handlers run before the failing call returns. A handler
    // may subscribe and unsubscribe others or itself: one event reaches the
    // handlers subscribed when it was raised that are still subscribed.
    Subscription OnMsg(MsgHandler handler);
    // Ends a subscription; an unknown or ended one is ignored.
    void RemoveOnMsg(Subscription subscription);

private:
    struct Subscriber {
        Subscription id;
        MsgHandler handler;
        bool active;
    };

    // read: the call changes nothing on the platform, so the thread's
    // Retries setting may run it again after a failure of the network.
    bool Call(const std::string& query, Json* oRtnData, std::string* sErrMsg, const std::string& Tag,
              bool read = false);
    std::string QueryForAction(const std::string& action);
    void RaiseOnMsg(const std::string& Tag, const std::string& sMsg);

    std::shared_ptr<CUrlParas> urlParas_;
    std::vector<std::shared_ptr<Subscriber>> subscribers_;
    Subscription lastSubscription_ = 0;
};

}  // namespace tallygate
