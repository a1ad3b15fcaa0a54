// The simulator's reading of a custdata document, as both routers read it:
// the document, its action and the members each action looks at, up to the
// answer envelope. No account set is reachable, so no database is touched.
#include <atomic>

#include <AccountSets.h>
#include <Actions.h>
#include <Envelope.h>
#include <SimServer.h>
#include <WebApi.h>

#include "FuzzSupport.h"

using namespace tallygate;
using namespace tallysim;

namespace {

// The answer text the router gives for one custdata text.
std::string AnswerFor(Wire wire, const std::string& custdata) {
    static const AccountSets noSets("", {});
    static const QueryLimits limits;
    static const std::atomic<bool> stopping{false};
    const FormFields fields{{wire == Wire::WideArea ? "custdata" : "CustData", custdata}};
    try {
        const Json document = ParseCustData(fields, wire);
        Json inner;
        try {
            inner = InnerSuccess(RunAction(document, ActionContext{noSets, {}, limits, stopping}).payload);
        } catch (const std::exception& e) {
            inner = InnerFailure(e.what());
        }
        return AnswerText(wire, inner);
    } catch (const Refusal& refusal) {
        return RefusalText(wire, refusal.code(), refusal.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string custdata(fuzz::TextOf(data, size));
    for (const Wire wire : {Wire::LocalNetwork, Wire::WideArea}) {
        fuzz::Require(ParseJson(AnswerFor(wire, custdata)).is_object(), "every answer is a JSON object");
    }
    return 0;
}
