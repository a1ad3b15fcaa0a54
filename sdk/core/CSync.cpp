#include <tallygate/CSync.h>

#include <optional>
#include <regex>

#include <tallygate/Error.h>

#include "CUrlParasAccess.h"
#include "CallApi.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate {

namespace {

// The platform's date texts: "yyyy-MM-dd", optionally followed by
// " hh:mm" or " hh:mm:ss" (a "T" or fractional seconds are accepted too).
std::optional<DateTime> ParseDateTime(const std::string& text) {
    static const std::regex pattern(R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?\s*$)");
    std::smatch parts;
    if (!std::regex_match(text, parts, pattern)) return std::nullopt;
    const auto number = [&parts](std::size_t i) { return parts[i].matched ? std::stoi(parts[i].str()) : 0; };
    const std::chrono::year_month_day date{std::chrono::year(number(1)), std::chrono::month(static_cast<unsigned>(number(2))),
                                           std::chrono::day(static_cast<unsigned>(number(3)))};
    const int hour = number(4), minute = number(5), second = number(6);
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return std::chrono::local_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

}  // namespace

CSync::CSync() : urlParas_(std::make_shared<CUrlParas>()) {}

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

void CSync::OnMsg(MsgHandler handler) { handlers_.push_back(std::move(handler)); }

void CSync::ResetParas() {
    CData& working = WorkingSettings();
    urlParas_ = std::make_shared<CUrlParas>();
    CRJ& custData = *urlParas_->CustData;
    custData.AccountDB = working.AccountDB;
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
    working.PostDesc.clear();
}

bool CSync::Call(const std::string& query, Json* oRtnData, std::string* sErrMsg, const std::string& Tag) {
    Json data;
    std::string error;
    const bool ok = CallApi(query, data, error, query);
    if (oRtnData) *oRtnData = std::move(data);
    if (sErrMsg) *sErrMsg = error;
    if (!ok && !Tag.empty()) {
        for (const MsgHandler& handler : handlers_) handler(Tag, error);
    }
    return ok;
}

std::string CSync::QueryForAction(const std::string& action) {
    ResetParas();
    urlParas_->CustData->Data->Action = action;
    return urlParas_->GetParas();
}

bool CSync::SendCustData(const std::string& sCustData, Json* oRtnData, std::string* sErrMsg) {
    ResetParas();
    return Call(urlParas_->GetParas(sCustData), oRtnData, sErrMsg, {});
}

bool CSync::SendData(std::string* sData, Json* oRtnData, std::string* sErrMsg, const std::string& Tag) {
    ResetParas();
    std::string built;
    std::string& query = sData ? *sData : built;
    if (query.empty()) query = urlParas_->GetParas();
    return Call(query, oRtnData, sErrMsg, Tag);
}

bool CSync::GetData(const std::string& sSql, Json* oRtnData, std::string* sErrMsg, const std::string& Tag) {
    ResetParas();
    urlParas_->CustData->Data->Action = "GetData";
    urlParas_->CustData->Data->Sql = sSql;
    return Call(urlParas_->GetParas(), oRtnData, sErrMsg, Tag);
}

bool CSync::GetAcctList(Json* oRtnData, std::string* sErrMsg) {
    return Call(QueryForAction("GetAcctList"), oRtnData, sErrMsg, {});
}

bool CSync::GetStartDateForSyncBill(DateTime& dtStart, std::string* sErrMsg) {
    Json answer;
    if (!Call(QueryForAction("GetStartDateForSyncBill"), &answer, sErrMsg, {})) return false;
    if (!answer.is_object() || !answer.contains("start")) return false;
    const std::string text = ValueText(answer["start"]);
    const std::optional<DateTime> start = ParseDateTime(text);
    if (!start) throw Error("GetStartDateForSyncBill: \"start\" is not a date: \"" + text + "\"");
    dtStart = *start;
    return true;
}

void CSync::ReplaceCustData(Json& oCustData) const {
    if (!oCustData.is_object()) return;
    const CData& working = WorkingSettings();
    oCustData["AccountDB"] = working.AccountDB;
    const auto data = oCustData.find("Data");
    if (data == oCustData.end() || !data->is_object()) return;
    if (working.Channel == eWAN) {
        data->erase("DBServerIP");
    } else {
        (*data)["DBServerIP"] = working.DBServerIP;
    }
    const auto sql = data->find("Sql");
    if (sql != data->end() && ValueText(*sql).empty()) data->erase(sql);
    if (!working.async) {
        data->erase("Async");
    } else if (!data->contains("Async")) {
        (*data)["Async"] = true;
    }
}

}  // namespace tallygate
