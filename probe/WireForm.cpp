/*
 * Splits a form-encoded request body into fields and reads the action out of its custdata field.
 * Every field before custdata is percent-decoded. Custdata is taken whole, to the end of the body,
 * and decoded as a JSON value. ActionOf parses that decoded text and returns the Action member of
 * its Data object.
 */
#include "WireForm.h"

#include "TextHelpers.h"
#include "WebApi.h"

namespace tallyprobe {

namespace {

// The size check turns the prefix test into an exact, case-insensitive match of the name.
bool IsCustData(std::string_view name) { return name.size() == 8 && tallygate::StartsWithNoCase(name, "custdata"); }

// A piece with no '=' gets the whole piece as its name and an empty sent value.
FormField ReadField(std::string_view piece, bool last) {
    const std::size_t equals = piece.find('=');
    FormField field;
    field.name = std::string(piece.substr(0, equals));
    if (equals != std::string_view::npos) field.sent = std::string(piece.substr(equals + 1));
    field.decoded = last ? tallygate::DecodeJsonValue(field.sent) : tallygate::DecodePercent(field.sent);
    return field;
}

}  // namespace

// Once custdata is reached, the rest of the body belongs to it, including any '&'. For example,
// "a=1&custdata=x&y" gives a="1" and custdata sent "x&y". An empty body gives no fields, and a
// trailing '&' adds no empty field.
std::vector<FormField> SplitForm(std::string_view body) {
    std::vector<FormField> fields;
    while (!body.empty()) {
        const std::size_t equals = body.find('=');
        const bool last = IsCustData(body.substr(0, equals));
        const std::size_t end = last ? std::string_view::npos : body.find('&');
        fields.push_back(ReadField(body.substr(0, end), last));
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    return fields;
}

std::string CustDataOf(const std::vector<FormField>& fields) {
    for (const FormField& field : fields) {
        if (IsCustData(field.name)) return field.decoded;
    }
    return {};
}

// Gives empty text when custdata is missing, is not a JSON object, or has no Data member.
std::string ActionOf(const std::vector<FormField>& fields) {
    const tallygate::Json custData = tallygate::ParseJson(CustDataOf(fields));
    if (!custData.is_object()) return {};
    const auto data = custData.find("Data");
    return data != custData.end() ? tallygate::MemberText(*data, "Action") : std::string();
}

}  // namespace tallyprobe
