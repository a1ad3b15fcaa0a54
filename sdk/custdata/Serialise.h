#pragma once
// The switches and the presence rule that every custdata class serialises by.
// The switches are read from the calling thread's working settings at each
// test, so a change made between two members shows at once.
#include <functional>
#include <string>
#include <string_view>

#include <tallygate/Json.h>

namespace tallygate {
class CRJData;
class CRJRecordSet;
}  // namespace tallygate

namespace tallygate::custdata {

bool NoValNoField();
bool ForGetEg();

// A text is empty when it has no characters, an object or array when it has
// no member or element.
bool IsEmptyMember(const Json& value);

// Appends the member unless it is empty while NoValNoField is on.
void AddUnderPresenceRule(Json& object, std::string_view key, Json value);

// The compact text of a document, written straight into out while it is
// being made: a large record set's text never waits beside a document of
// it. Each gives the same text as the compact dump of the matching toJson,
// and says whether the value it wrote is empty (an empty one is left out
// under the presence rule by the object that holds it).
// The body's record set; Error when it is set to no object.
const CRJRecordSet& RecordsetOf(const CRJData& data);

bool AppendRowsText(const CRJRecordSet& rows, std::string& out);
bool AppendDataText(const CRJData& data, std::string& out);

// Appends "name":value to the object text out is in the middle of; write
// appends the value and says whether it counts as empty. An empty member
// is taken back while NoValNoField is on.
void AppendMemberText(std::string& out, std::string_view name, const std::function<bool(std::string&)>& write);
void AppendMemberText(std::string& out, std::string_view name, const std::string& text);

// The dump of a value, with the library's error for a text that cannot be
// written (a value that is no UTF-8).
void AppendDump(std::string& out, const Json& value);

}  // namespace tallygate::custdata
