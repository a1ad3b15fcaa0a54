/*
 * Builds a CRJ body around an empty record set and turns it into a JSON document or compact text.
 */
#include <tallygate/CRJData.h>

#include <tallygate/Error.h>

#include "Serialise.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate {

CRJData::CRJData() {
    EnsureStarted();
    Recordset = std::make_shared<CRJRecordSet>();
}

Json CRJData::toJson() const {
    const CRJRecordSet& rows = custdata::RecordsetOf(*this);
    Json body = Json::object();
    custdata::AddUnderPresenceRule(body, "DBServerIP", DBServerIP);
    custdata::AddUnderPresenceRule(body, "Action", Action);
    custdata::AddUnderPresenceRule(body, "Sql", Sql);
    // The rows come from the record set's own toJson, which stops after two rows under ForGetEg
    // and drops empty rows under NoValNoField.
    custdata::AddUnderPresenceRule(body, "Recordset", rows.toJson());
    return body;
}

std::string CRJData::toString() const {
    std::string text;
    custdata::AppendDataText(*this, text);
    return text;
}

}  // namespace tallygate
