/*
 * Reads a sent form body or query string back into its fields, giving custdata special treatment
 * because its JSON value may hold "&" and "=". SplitForm cuts at "&" until it reaches a custdata
 * field, which takes the whole rest of the body. CustDataValue finds the same value in a query
 * string, stopping only at an "&" that starts one of the builder's parameters. CustDataOf and
 * ActionOf read the decoded custdata as JSON to get Data.Action.
 */
#include "WireForm.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "TextHelpers.h"
#include "WebApi.h"

namespace tallyprobe {

namespace {

// The parameters the query builder writes, custdata always last: an "&"
// inside the custdata value ends it only when one of these follows.
constexpr std::string_view kQueryParameters[] = {"method", "custdata", "eid",   "netid",       "client_id",
                                                 "timestamp", "ver",    "state", "access_token"};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool StartsParameter(std::string_view lowerRest) {
    return std::any_of(std::begin(kQueryParameters), std::end(kQueryParameters), [lowerRest](std::string_view name) {
        // The rest must begin with a name followed directly by "=", so "ver=1" starts a parameter
        // but "version=1" does not.
        return lowerRest.size() > name.size() && lowerRest.substr(0, name.size()) == name &&
               lowerRest[name.size()] == '=';
    });
}

bool IsCustData(std::string_view name) { return name.size() == 8 && tallygate::StartsWithNoCase(name, "custdata"); }

FormField ReadField(std::string_view piece, bool last) {
    const std::size_t equals = piece.find('=');
    FormField field;
    field.name = std::string(piece.substr(0, equals));
    // A piece with no "=" keeps its whole text as the name, with nothing sent as its value.
    if (equals != std::string_view::npos) field.sent = std::string(piece.substr(equals + 1));
    // custdata goes through DecodeJsonValue and every other value through percent decoding.
    field.decoded = last ? tallygate::DecodeJsonValue(field.sent) : tallygate::DecodePercent(field.sent);
    return field;
}

}  // namespace

std::vector<FormField> SplitForm(std::string_view body) {
    std::vector<FormField> fields;
    while (!body.empty()) {
        const std::size_t equals = body.find('=');
        // With no "=" left, substr(0, npos) takes the whole rest as the name to test.
        const bool last = IsCustData(body.substr(0, equals));
        const std::size_t end = last ? std::string_view::npos : body.find('&');
        fields.push_back(ReadField(body.substr(0, end), last));
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    return fields;
}

std::string CustDataValue(const std::string& query) {
    const std::string lower = Lower(query);
    constexpr std::string_view kName = "custdata=";
    // The search runs on the lowered copy so any letter case matches; lowering byte by byte keeps
    // the length, so its offsets fit query.
    const std::size_t name = lower.find(kName);
    if (name == std::string::npos) return {};
    const std::size_t from = name + kName.size();
    // The builder writes custdata last, so JSON that runs to the end is the
    // whole value, whatever its SQL text holds.
    if (!tallygate::ParseJson(std::string_view(query).substr(from)).is_null()) return query.substr(from);
    // For custdata={"a":"x&y"}&eid=3, the whole tail is not JSON; the "&" before y starts no known
    // parameter and is passed over, and the one before eid= ends the value.
    for (std::size_t amp = lower.find('&', from); amp != std::string::npos; amp = lower.find('&', amp + 1)) {
        if (StartsParameter(std::string_view(lower).substr(amp + 1))) return query.substr(from, amp - from);
    }
    return query.substr(from);
}

std::string CustDataOf(const std::vector<FormField>& fields) {
    for (const FormField& field : fields) {
        if (IsCustData(field.name)) return field.decoded;
    }
    return {};
}

std::string ActionOf(const std::vector<FormField>& fields) {
    const tallygate::Json custData = tallygate::ParseJson(CustDataOf(fields));
    if (!custData.is_object()) return {};
    const auto data = custData.find("Data");
    return data != custData.end() ? tallygate::MemberText(*data, "Action") : std::string();
}

}  // namespace tallyprobe
