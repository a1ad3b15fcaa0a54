#include <tallygate/CRJ.h>

#include <tallygate/Error.h>

#include "Serialise.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate {

CRJ::CRJ() {
    EnsureStarted();
    Data = std::make_shared<CRJData>();
}

Json CRJ::toJson() const {
    if (!Data) throw Error("Object variable not set: CRJ.Data holds no body");
    Json document = Json::object();
    custdata::AddUnderPresenceRule(document, "ProductID", ProductID);
    custdata::AddUnderPresenceRule(document, "AccountDB", AccountDB);
    custdata::AddUnderPresenceRule(document, "Data", Data->toJson());
    return document;
}

std::string CRJ::toString() const {
    const Json document = toJson();
    return JsonToText(document, custdata::ForGetEg(), 0);
}

}  // namespace tallygate
