/*
 * CUrlParas.cpp turns a request into the posted query text. GetParas picks the pair list by the
 * working channel: eWAN sends identity fields, a timestamp, a new state and a signature; other
 * channels send only Method and CustData. JoinPairs then joins the list into the query and into a
 * CR LF separated description, which is stored as the thread's PostDesc.
 */
#include <tallygate/CUrlParas.h>

#include <string_view>
#include <utility>
#include <vector>

#include <tallygate/Error.h>

#include "Signature.h"
#include "TextHelpers.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate {

namespace {

using Pairs = std::vector<std::pair<std::string_view, std::string>>;

// Appends "&name=value" to the query and CR LF "&name=value" to the
// description, then drops the leading separators of both.
std::pair<std::string, std::string> JoinPairs(const Pairs& pairs, bool encode) {
    // With the pairs Method=M and CustData=C, the query is "Method=M&CustData=C" and the
    // description is "Method=M", CR LF, "&CustData=C".
    std::string query, description;
    for (const auto& [name, raw] : pairs) {
        // Only values are URL-encoded. Names are appended unchanged.
        const std::string value = encode ? UrlEncode(raw) : raw;
        query.append("&").append(name).append("=").append(value);
        description.append("\r\n&").append(name).append("=").append(value);
    }
    query.erase(0, 1);
    // Erasing 3 characters removes the leading CR, LF and "&".
    description.erase(0, 3);
    return {std::move(query), std::move(description)};
}

}  // namespace

CUrlParas::CUrlParas() : CustData(std::make_shared<CRJ>()) { EnsureStarted(); }

std::string CUrlParas::GetParas(const std::string& sCustData) const {
    // The timestamp and state are new on each call, so two calls on the same object produce
    // different signatures.
    const std::string timestamp = NowTimestamp();
    const std::string state = NewState();
    // The method throws only when there is neither a passed text nor a CustData object. A
    // non-empty sCustData takes precedence over CustData.
    if (sCustData.empty() && !CustData) throw Error("CUrlParas: CustData is not set");
    std::string custdata = sCustData.empty() ? CustData->toString() : sCustData;

    CData& working = WorkingSettings();
    Pairs pairs;
    if (working.Channel == eWAN) {
        // The identity values come from this object, which ResetParas filled from the settings.
        // The access token is signed over this call's timestamp and state.
        pairs = {{"eid", eid_},
                 {"netid", netid},
                 {"client_id", client_id},
                 {"method", Method},
                 {"timestamp", timestamp},
                 {"ver", "2.0"},
                 {"access_token", SignRequest(timestamp, client_id, client_secret, auth_token, state)},
                 {"state", state},
                 {"custdata", std::move(custdata)}};
    } else {
        pairs = {{"Method", Method}, {"CustData", std::move(custdata)}};
    }
    auto [query, description] = JoinPairs(pairs, working.Encode);
    // The method is const, but it still rewrites the thread's PostDesc, which CallApi then shows
    // in PostAndReturn.
    working.PostDesc = std::move(description);
    return query;
}

}  // namespace tallygate
