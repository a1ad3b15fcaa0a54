#pragma once
// Reading back a form body that went out: its fields in order, each as it
// was sent and as the platform decodes it, and the call's action.
#include <string>
#include <string_view>
#include <vector>

namespace tallyprobe {

struct FormField {
    std::string name;
    std::string sent;     // the value's bytes as they went out
    std::string decoded;  // what a reader of the form takes it to mean
};

// Splits at "&". The custdata (any letter case) is always last and runs to
// the end, "&" and "=" included, as the platform reads it; short values are
// percent-decoded, the custdata only when that is what makes it JSON.
std::vector<FormField> SplitForm(std::string_view body);

// The custdata value of a query string: what follows the first "custdata="
// (any letter case) to the end when all of that is JSON; otherwise up to the
// "&" that starts the next parameter the query builder writes, or to the
// end; not URL-decoded. Empty when there is none.
std::string CustDataValue(const std::string& query);

// The decoded custdata of the fields, or empty when there is none.
std::string CustDataOf(const std::vector<FormField>& fields);

// The custdata's "Data"."Action", or empty.
std::string ActionOf(const std::vector<FormField>& fields);

}  // namespace tallyprobe
