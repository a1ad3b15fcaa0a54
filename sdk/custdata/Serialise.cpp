/*
 * Writes the compact JSON text of a CRJData body and its record set straight into a string,
 * following the presence rule. While NoValNoField is on, a member whose value turns out empty is
 * written first and then cut back. The switches are read from the thread's working settings at
 * each test. With ForGetEg on, only the first two rows are looked at.
 */
#include "Serialise.h"

#include <tallygate/CRJData.h>
#include <tallygate/CRJRecordSet.h>
#include <tallygate/Error.h>

#include "ThreadContext.h"

namespace tallygate::custdata {

bool NoValNoField() { return WorkingSettings().NoValNoField; }
bool ForGetEg() { return WorkingSettings().ForGetEg; }

bool IsEmptyMember(const Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    return value.empty();
}

void AddUnderPresenceRule(Json& object, std::string_view key, Json value) {
    if (IsEmptyMember(value) && NoValNoField()) return;
    object.emplace(std::string(key), std::move(value));
}

void AppendDump(std::string& out, const Json& value) {
    try {
        out += value.dump();
    } catch (const Json::exception& e) {
        throw Error(std::string("JSON text cannot be written: ") + e.what());
    }
}

void AppendMemberText(std::string& out, std::string_view name, const std::function<bool(std::string&)>& write) {
    // The mark is taken before the comma, so cutting back removes the comma too. out must already
    // hold at least the object's opening brace. With out "{", an empty Sql member under
    // NoValNoField leaves "{" again.
    const std::size_t mark = out.size();
    if (out.back() != '{') out += ',';
    AppendDump(out, Json(name));
    out += ':';
    const bool empty = write(out);
    if (empty && NoValNoField()) out.resize(mark);
}

void AppendMemberText(std::string& out, std::string_view name, const std::string& text) {
    AppendMemberText(out, name, [&](std::string& into) {
        AppendDump(into, Json(text));
        return text.empty();
    });
}

// The rows as CRJRecordSet::toJson keeps them (two looked at with ForGetEg
// on), each made and written on its own.
bool AppendRowsText(const CRJRecordSet& rows, std::string& out) {
    out += '[';
    // any tracks whether a row has been written, so commas go only between written rows.
    bool any = false;
    int visited = 0;
    for (const auto& row : rows) {
        const Json record = row->toJson();
        if (!record.empty() || !NoValNoField()) {
            if (any) out += ',';
            AppendDump(out, record);
            any = true;
        }
        // visited counts every row looked at, left-out ones included, so ForGetEg stops after two
        // rows even when both were empty.
        if (ForGetEg() && ++visited == 2) break;
    }
    out += ']';
    return !any;
}

const CRJRecordSet& RecordsetOf(const CRJData& data) {
    if (!data.Recordset) throw Error("Object variable not set: CRJData.Recordset holds no record set");
    return *data.Recordset;
}

bool AppendDataText(const CRJData& data, std::string& out) {
    // The record set is checked first, so a missing one throws before any text is appended.
    const CRJRecordSet& rows = RecordsetOf(data);
    const std::size_t open = out.size();
    out += '{';
    AppendMemberText(out, "DBServerIP", data.DBServerIP);
    AppendMemberText(out, "Action", data.Action);
    AppendMemberText(out, "Sql", data.Sql);
    AppendMemberText(out, "Recordset", [&](std::string& into) { return AppendRowsText(rows, into); });
    out += '}';
    // Only "{}" was written when the text grew by exactly two characters.
    return out.size() == open + 2;
}

}  // namespace tallygate::custdata
