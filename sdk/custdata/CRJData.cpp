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
    if (!Recordset) throw Error("Object variable not set: CRJData.Recordset holds no record set");
    Json body = Json::object();
    custdata::AddUnderPresenceRule(body, "DBServerIP", DBServerIP);
    custdata::AddUnderPresenceRule(body, "Action", Action);
    custdata::AddUnderPresenceRule(body, "Sql", Sql);
    custdata::AddUnderPresenceRule(body, "Recordset", Recordset->toJson());
    return body;
}

std::string CRJData::toString() const { return JsonToText(toJson(), false, 0); }

}  // namespace tallygate
