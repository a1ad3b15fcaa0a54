#pragma once
#include <tallygate/Export.h>
#include <memory>
#include <string>

#include <tallygate/CRJRecordSet.h>
#include <tallygate/Json.h>

namespace tallygate {

// The body of a custdata document: what to do, and the rows to push.
class TALLYGATE_API CRJData {
public:
    CRJData();

    std::string DBServerIP;
    std::string Action;
    std::string Sql;
    std::shared_ptr<CRJRecordSet> Recordset;

    Json toJson() const;
    // Compact text whatever the sample switch says.
    std::string toString() const;
};

}  // namespace tallygate
