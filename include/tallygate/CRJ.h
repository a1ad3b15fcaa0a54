#pragma once
#include <tallygate/Export.h>
#include <cstdint>
#include <memory>
#include <string>

#include <tallygate/CRJData.h>
#include <tallygate/Json.h>

namespace tallygate {

// The custdata envelope: product, account set and body. UserID, PassWord,
// CurrentPage and ItemsOfPage are carried for callers and never serialised.
//
// How the custdata classes serialise, read afresh from the calling thread's
// working settings at every test:
// - NoValNoField on leaves out every empty text member, every field whose
//   value text is empty, every row without members, an empty "Recordset"
//   and a "Data" object without members. Off, they are all written.
// - ForGetEg on makes a record set look at its first two rows only (a row
//   dropped as empty still counts) and makes CRJ::toString and
//   CRJRecordSet::toString indent their text; CRJData::toString is always
//   compact.
// - Every field value is written as a JSON string in the text form of
//   Variant::ToText, except a field whose name ends in "[]" or "{}": its
//   value text is parsed and embedded (array or object, as the text says)
//   under the name without those two characters. An empty such value embeds
//   as null; any other text that is no JSON array or object is an Error.
// - Fields of the same name make one member, at the first one's place with
//   the last one's value.
// - A Data or Recordset set to no object cannot be serialised: Error.
class TALLYGATE_API CRJ {
public:
    CRJ();

    std::string ProductID = "S1S013S001";
    std::string AccountDB = "RURIRA_Verova";
    std::string UserID;
    std::string PassWord;
    std::int32_t CurrentPage = 0;
    std::int32_t ItemsOfPage = 0;
    std::shared_ptr<CRJData> Data;

    Json toJson() const;
    // Indented when the thread's ForGetEg switch is on, compact otherwise.
    std::string toString() const;
};

}  // namespace tallygate
