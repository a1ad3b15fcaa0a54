/*
 * Reads "Data"."Action" from a custdata document and picks what to do: list the caller's account
 * sets, run a read-only query, report the bill sync start date, or report the version. Any other
 * action name is taken as a push that stores its "Recordset" rows in a table of that name. Account
 * sets are found through AccountSetOf, which checks the caller's reachable list before any lookup.
 * A push returns its writer turn uncommitted inside ActionResult, so the caller decides between
 * commit and rollback; every other action returns a null turn.
 */
#include "Actions.h"

#include <algorithm>
#include <chrono>

#include <TextHelpers.h>

#include "Envelope.h"
#include "RecordStore.h"

#ifndef TALLYSIM_VERSION
#error "TALLYSIM_VERSION must be defined by the build"
#endif

namespace tallysim {

namespace {

using tallygate::Json;

// A missing member and a non-text member both yield the empty string, e.g. {"AccountDB":5} reads
// as "".
std::string TextMember(const Json& object, const char* key) {
    const auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

const Json& DataOf(const Json& custdata) {
    const auto data = custdata.find("Data");
    if (data == custdata.end() || !data->is_object()) throw ActionError("custdata has no \"Data\" object");
    return *data;
}

// Only registered account sets that this caller may reach exist for it; an
// unknown name and one outside the caller's products read alike.
const AccountSetInfo& AccountSetOf(const Json& custdata, const ActionContext& context) {
    const std::string name = TextMember(custdata, "AccountDB");
    // The reachable check comes first, so Find is never asked about a set outside the caller's
    // list.
    const bool reachable = std::find(context.reachable.begin(), context.reachable.end(), name) != context.reachable.end();
    const AccountSetInfo* set = reachable ? context.sets.Find(name) : nullptr;
    if (!set) throw ActionError("account set (AccountDB) \"" + name + "\" does not exist");
    return *set;
}

Json AccountList(const ActionContext& context) {
    Json list = Json::array();
    for (const std::string& name : context.reachable) {
        const AccountSetInfo* set = context.sets.Find(name);
        // Reachable names that Find does not know are skipped silently; the list keeps the order
        // of reachable.
        if (set) list.push_back({{"FAcctName", set->FAcctName}, {"FDBName", set->FDBName}});
    }
    return list;
}

std::string Query(const Json& custdata, const ActionContext& context) {
    const AccountSetInfo& set = AccountSetOf(custdata, context);
    // Queries read the set's file directly with the caller's limits and stop flag, without taking
    // a writer turn.
    return RunReadOnlyQuery(context.sets.FileOf(set), TextMember(DataOf(custdata), "Sql"), context.limits,
                            context.stopping);
}

// Without a configured date, bills are synchronised from the start of the
// current month.
std::string StartOfMonth() {
    const std::string now = tallygate::NowTimestamp();
    // Keeps the first eight characters of the timestamp and replaces the rest with day 01 at
    // midnight.
    return now.substr(0, 8) + "01 00:00:00";
}

Json SyncStart(const Json& custdata, const ActionContext& context) {
    const AccountSetInfo& set = AccountSetOf(custdata, context);
    // A configured start is returned exactly as stored, with no reformatting.
    return {{"start", set.syncStart.empty() ? StartOfMonth() : set.syncStart}};
}

Json VersionInfo() {
    return {{"Name", "tallysim"},
            {"Version", TALLYSIM_VERSION},
            {"Description", "local simulator of the accounting platform's open API"}};
}

ActionResult StorePush(const std::string& action, const Json& custdata, const ActionContext& context) {
    const Json& data = DataOf(custdata);
    const auto recordset = data.find("Recordset");
    // The client always sends a "Recordset", empty when it has no rows: a
    // misspelt action must not pass for a push of nothing.
    if (recordset == data.end() || (recordset->is_array() && recordset->empty())) {
        throw ActionError("unknown action \"" + action + "\" (and no records in \"Recordset\" to store)");
    }
    const AccountSetInfo& set = AccountSetOf(custdata, context);
    // Begin blocks until this push's turn comes. If StoreRecords throws, the turn is destroyed
    // here and its writes are rolled back.
    std::shared_ptr<AccountWriter::Turn> turn = context.sets.WriterOf(set).Begin();
    const std::size_t rows = StoreRecords(turn->db(), action, *recordset);
    return {JsonText({{"Action", action}, {"Table", action}, {"Rows", rows}}), std::move(turn)};
}

}  // namespace

std::string ActionName(const Json& custdata) {
    const auto data = custdata.find("Data");
    return data != custdata.end() && data->is_object() ? TextMember(*data, "Action") : std::string();
}

ActionResult RunAction(const Json& custdata, const ActionContext& context) {
    const std::string action = ActionName(custdata);
    // The empty-name check must come before dispatch, or a document without an action would fall
    // through to StorePush.
    if (action.empty()) throw ActionError("custdata has no \"Data\".\"Action\"");
    if (action == "GetAcctList") return {JsonText(AccountList(context)), nullptr};
    if (action == "GetData") return {Query(custdata, context), nullptr};
    if (action == "GetStartDateForSyncBill") return {JsonText(SyncStart(custdata, context)), nullptr};
    if (action == "iGetDllInfo") return {JsonText(VersionInfo()), nullptr};
    // Any name not matched above, misspelt ones included, is treated as a push.
    return StorePush(action, custdata, context);
}

}  // namespace tallysim
