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

namespace {

const CRJData& BodyOf(const CRJ& crj) {
    if (!crj.Data) throw Error("Object variable not set: CRJ.Data holds no body");
    return *crj.Data;
}

}  // namespace

Json CRJ::toJson() const {
    const CRJData& body = BodyOf(*this);
    Json document = Json::object();
    custdata::AddUnderPresenceRule(document, "ProductID", ProductID);
    custdata::AddUnderPresenceRule(document, "AccountDB", AccountDB);
    custdata::AddUnderPresenceRule(document, "Data", body.toJson());
    return document;
}

// Compact, the text is written as the rows are read: a large push never
// holds a document of itself beside its text. Indented for people, only two
// rows are looked at.
std::string CRJ::toString() const {
    if (custdata::ForGetEg()) return JsonToText(toJson(), true, 0);
    const CRJData& body = BodyOf(*this);
    std::string text = "{";
    custdata::AppendMemberText(text, "ProductID", ProductID);
    custdata::AppendMemberText(text, "AccountDB", AccountDB);
    custdata::AppendMemberText(text, "Data", [&](std::string& into) { return custdata::AppendDataText(body, into); });
    text += '}';
    return text;
}

}  // namespace tallygate
