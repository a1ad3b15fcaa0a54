/*
 * CSync.cpp runs the platform calls. Each call first rebuilds the request from the calling
 * thread's working settings in ResetParas. CUrlParas::GetParas then turns the request into a
 * query, and Call posts it through CallApi and records the outcome in the thread's lastError. The
 * settings accessors read and write those thread-wide working settings, so every CSync on one
 * thread sees the same values. Only urlParas_ and the message subscribers belong to the instance.
 * Failed calls that carry a Tag are announced to the OnMsg subscribers.
 */
#include <tallygate/CSync.h>

#include <algorithm>
#include <optional>
#include <regex>

#include <tallygate/Error.h>

#include "CUrlParasAccess.h"
#include "CallApi.h"
#include "ThreadContext.h"
#include "Transport.h"
#include "WebApi.h"

namespace tallygate {

namespace {

// The platform's date texts: "yyyy-MM-dd", optionally followed by
// " hh:mm" or " hh:mm:ss" (a "T" or fractional seconds are accepted too).
std::optional<DateTime> ParseDateTime(const std::string& text) {
    // Date parts may be separated by "-" or "/", and month, day and hour may each have one or two
    // digits. Seconds are allowed only after minutes.
    static const std::regex pattern(R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?\s*$)");
    std::smatch parts;
    if (!std::regex_match(text, parts, pattern)) return std::nullopt;
    // Groups that did not match read as 0, so a text holding only a date gives midnight.
    const auto number = [&parts](std::size_t i) { return parts[i].matched ? std::stoi(parts[i].str()) : 0; };
    const std::chrono::year_month_day date{std::chrono::year(number(1)), std::chrono::month(static_cast<unsigned>(number(2))),
                                           std::chrono::day(static_cast<unsigned>(number(3)))};
    const int hour = number(4), minute = number(5), second = number(6);
    // The regex allows values such as day 31 in a 30-day month or hour 24. The ok() check and the
    // range checks turn those into nullopt instead of a shifted time.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return std::chrono::local_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

// The caller's results never keep a value from an earlier call, not even
// when this one raises.
void EmptyResults(Json* oRtnData, std::string* sErrMsg) {
    if (oRtnData) *oRtnData = Json();
    if (sErrMsg) sErrMsg->clear();
}

}  // namespace

CSync::CSync() : urlParas_(std::make_shared<CUrlParas>()) {}

// Each of these accessors acts on the thread's working settings, not on this object, so changes
// here reach every later call made on this thread.
bool CSync::Encode() const { return WorkingSettings().Encode; }
void CSync::Encode(bool on) { WorkingSettings().Encode = on; }
bool CSync::NoValNoField() const { return WorkingSettings().NoValNoField; }
void CSync::NoValNoField(bool on) { WorkingSettings().NoValNoField = on; }
bool CSync::ForGetEg() const { return WorkingSettings().ForGetEg; }
void CSync::ForGetEg(bool on) { WorkingSettings().ForGetEg = on; }
std::string CSync::PostAndReturn() const { return WorkingSettings().PostAndReturn; }
void CSync::PostAndReturn(const std::string& text) { WorkingSettings().PostAndReturn = text; }
std::string CSync::PostDesc() const { return WorkingSettings().PostDesc; }
void CSync::PostDesc(const std::string& text) { WorkingSettings().PostDesc = text; }
ChannelType CSync::Channel() const { return WorkingSettings().Channel; }
std::string CSync::RouterUrl() const { return WorkingSettings().RouterUrl(); }

CSync::Subscription CSync::OnMsg(MsgHandler handler) {
    // Ids come from an incrementing counter, so a removed id is not given out again.
    subscribers_.push_back(std::make_shared<Subscriber>(Subscriber{++lastSubscription_, std::move(handler), true}));
    return lastSubscription_;
}

void CSync::RemoveOnMsg(Subscription subscription) {
    const auto found = std::find_if(subscribers_.begin(), subscribers_.end(),
                                    [subscription](const auto& s) { return s->id == subscription; });
    // Removing an unknown or already removed id does nothing.
    if (found == subscribers_.end()) return;
    (*found)->active = false;
    subscribers_.erase(found);
}

// Handlers may subscribe and unsubscribe while the event is delivered: it
// goes to those subscribed when it was raised and still subscribed when
// their turn comes. The list is copied, so nothing here touches the object
// after a handler ran.
void CSync::RaiseOnMsg(const std::string& Tag, const std::string& sMsg) {
    // The list is copied into shared_ptrs, so a subscriber erased during delivery stays alive
    // until the loop ends.
    const std::vector<std::shared_ptr<Subscriber>> receivers = subscribers_;
    for (const std::shared_ptr<Subscriber>& receiver : receivers) {
        if (receiver->active) receiver->handler(Tag, sMsg);
    }
}

void CSync::ResetParas() {
    CData& working = WorkingSettings();
    // A fresh CUrlParas replaces the old one, so nothing from a previous call's request carries
    // over.
    urlParas_ = std::make_shared<CUrlParas>();
    CRJ& custData = *urlParas_->CustData;
    custData.AccountDB = working.AccountDB;
    // Only eWAN requests carry credentials and eid. Other channels send DBServerIP inside the data
    // instead.
    if (working.Channel == eWAN) {
        CUrlParasAccess::SetEid(*urlParas_, working.eid);
        urlParas_->client_id = working.client_id;
        urlParas_->client_secret = working.client_secret;
        urlParas_->auth_token = working.auth_token;
        urlParas_->netid = working.netid;
        urlParas_->isencrypt = working.isencrypt;
    } else {
        custData.Data->DBServerIP = working.DBServerIP;
    }
    custData.Data->Action.clear();
    custData.Data->Recordset->Clear();
    // PostDesc is cleared so that GetParas can write this call's description.
    working.PostDesc.clear();
}

bool CSync::Call(const std::string& query, Json* oRtnData, std::string* sErrMsg, const std::string& Tag,
                 bool read) {
    Json data;
    std::string error;
    // The thread's lastError is reset before the attempt. CallApi or the transport may fill it in
    // during the call.
    CallError& last = Context().lastError;
    last = CallError{};
    // The query itself is passed as sShow, so PostAndReturn shows it whenever PostDesc is empty.
    const auto attempt = [&] { return CallApi(query, data, error, query); };
    bool ok = false;
    try {
        // Only read calls go through WithReadRetries.
        ok = read ? WithReadRetries(attempt) : attempt();
    } catch (const Error& e) {
        // A library Error escapes to the caller, recorded as a usage failure.
        last = CallError{ErrorKind::Usage, 0, {}, e.what()};
        throw;
    }
    // A success clears kind, code and text but keeps the HTTP status recorded during the call.
    if (ok) last = CallError{ErrorKind::None, last.httpStatus, {}, {}};
    if (oRtnData) *oRtnData = std::move(data);
    if (sErrMsg) *sErrMsg = error;
    // Handlers receive the Tag together with this call's error text. Untagged calls raise no
    // event.
    if (!ok && !Tag.empty()) RaiseOnMsg(Tag, error);
    return ok;
}

std::string CSync::QueryForAction(const std::string& action) {
    ResetParas();
    urlParas_->CustData->Data->Action = action;
    // GetParas also writes the thread's PostDesc as a side effect.
    return urlParas_->GetParas();
}

bool CSync::SendCustData(const std::string& sCustData, Json* oRtnData, std::string* sErrMsg) {
    EmptyResults(oRtnData, sErrMsg);
    ResetParas();
    // The caller's text is read before ResetParas replaces urlParas_, so it may have been built
    // from the previous request object. An empty text falls back to the fresh, empty CustData.
    return Call(urlParas_->GetParas(sCustData), oRtnData, sErrMsg, {});
}

bool CSync::SendData(std::string* sData, Json* oRtnData, std::string* sErrMsg, const std::string& Tag) {
    EmptyResults(oRtnData, sErrMsg);
    ResetParas();
    std::string built;
    // A caller who passes an empty sData gets the built query written back into it.
    std::string& query = sData ? *sData : built;
    if (query.empty()) query = urlParas_->GetParas();
    return Call(query, oRtnData, sErrMsg, Tag);
}

bool CSync::GetData(const std::string& sSql, Json* oRtnData, std::string* sErrMsg, const std::string& Tag) {
    EmptyResults(oRtnData, sErrMsg);
    ResetParas();
    urlParas_->CustData->Data->Action = "GetData";
    urlParas_->CustData->Data->Sql = sSql;
    // The final argument marks this as a read call.
    return Call(urlParas_->GetParas(), oRtnData, sErrMsg, Tag, true);
}

bool CSync::GetAcctList(Json* oRtnData, std::string* sErrMsg) {
    EmptyResults(oRtnData, sErrMsg);
    return Call(QueryForAction("GetAcctList"), oRtnData, sErrMsg, {}, true);
}

bool CSync::GetStartDateForSyncBill(DateTime& dtStart, std::string* sErrMsg) {
    EmptyResults(nullptr, sErrMsg);
    Json answer;
    if (!Call(QueryForAction("GetStartDateForSyncBill"), &answer, sErrMsg, {}, true)) return false;
    // If the answer is not an object or lacks "start", the call returns false and leaves sErrMsg
    // empty.
    if (!answer.is_object() || !answer.contains("start")) return false;
    const std::string text = ValueText(answer["start"]);
    const std::optional<DateTime> start = ParseDateTime(text);
    // A "start" value that cannot be parsed throws instead of returning false.
    if (!start) throw Error("GetStartDateForSyncBill: \"start\" is not a date: \"" + text + "\"");
    dtStart = *start;
    return true;
}

// The returned error belongs to the thread, not to this object, and describes the last Call made
// on the thread.
const CallError& CSync::LastError() const { return Context().lastError; }

void CSync::ReplaceCustData(Json& oCustData) const {
    // Only objects are rewritten. AccountDB is set even when "Data" is missing.
    if (!oCustData.is_object()) return;
    const CData& working = WorkingSettings();
    oCustData["AccountDB"] = working.AccountDB;
    const auto data = oCustData.find("Data");
    if (data == oCustData.end() || !data->is_object()) return;
    // On eWAN any DBServerIP is removed from Data. Other channels overwrite it with the working
    // value.
    if (working.Channel == eWAN) {
        data->erase("DBServerIP");
    } else {
        (*data)["DBServerIP"] = working.DBServerIP;
    }
    const auto sql = data->find("Sql");
    // An Sql member whose text is empty is removed.
    if (sql != data->end() && ValueText(*sql).empty()) data->erase(sql);
    // Without async, any "Async" member is dropped. With async, an existing value is kept and a
    // missing one is set to true.
    if (!working.async) {
        data->erase("Async");
    } else if (!data->contains("Async")) {
        (*data)["Async"] = true;
    }
}

}  // namespace tallygate
