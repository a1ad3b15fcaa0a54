/*
 * Builds request bodies the way the client kit does and takes the nested answers apart again.
 * Custdata and Push make the JSON payload. LocalBody, WideAreaBody and RoutingBody wrap it in a
 * form body, and the last two sign it with an uppercase MD5 digest. CallLocal and CallWideArea
 * post the body through SimProcess and hand the reply to ParsedBody. A reply is then unwrapped
 * from the outer envelope through InnerOf to PayloadOf, and each step records a gtest failure and
 * returns a null Json when its part is missing, so the test goes on.
 */
#include "SimCalls.h"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include <TextHelpers.h>
#include <WebApi.h>

namespace tallysim::test {

namespace {

// With encode off the value goes into the body as it is, "&" and "=" included.
std::string Value(const std::string& text, bool encode) { return encode ? tallygate::UrlEncode(text) : text; }

// Turns every letter of the hex digest into uppercase, so "ab12" becomes "AB12".
std::string UpperMd5(const std::string& text) {
    std::string hex = tallygate::Md5Hex(text);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return hex;
}

// The pieces are joined in this order with no separators. The secret and the token never travel in
// a body, only inside this digest, so the server has to rebuild exactly the same string, and any
// change of order breaks every signed call.
std::string SignatureOf(const Identity& id, const std::string& timestamp, const std::string& state) {
    return UpperMd5(timestamp + id.client_id + id.client_secret + id.auth_token + state);
}

}  // namespace

Json Custdata(const std::string& action, const std::string& accountDB, const std::string& sql) {
    // ProductID and the empty DBServerIP are fixed, and Recordset starts as an empty array that
    // only Push fills.
    return {{"ProductID", "S1S013S001"},
            {"AccountDB", accountDB},
            {"Data", {{"DBServerIP", ""}, {"Action", action}, {"Sql", sql}, {"Recordset", Json::array()}}}};
}

Json Push(const std::string& action, const Json& rows) {
    // Only Recordset differs from a plain Custdata.
    Json custdata = Custdata(action, "RURIRA_Verova");
    custdata["Data"]["Recordset"] = rows;
    return custdata;
}

std::string LocalBody(const Json& custdata, bool encode) {
    // The local router takes the capitalised keys "Method" and "CustData" instead of the wide-area
    // fields.
    return "Method=" + Value(kMethodName, encode) + "&CustData=" + Value(custdata.dump(), encode);
}

std::string WideAreaBody(WideAreaParams p, const Json& custdata, bool encode) {
    // params is taken by value, so filling in the defaults never touches the caller's copy. A
    // caller that sets its own state and timestamp gets the same body again, which is what the
    // replay test needs.
    if (p.timestamp.empty()) p.timestamp = tallygate::NowTimestamp();
    if (p.state.empty()) p.state = tallygate::NewState();
    // The digest is taken over the raw timestamp and state, before any percent-encoding.
    const std::string signature = SignatureOf(p.identity, p.timestamp, p.state);
    // access_token is hex and is never encoded, and ver is always "2.0".
    return "eid=" + Value(p.identity.eid, encode) + "&netid=" + Value(p.netid, encode) +
           "&client_id=" + Value(p.identity.client_id, encode) + "&method=" + Value(p.method, encode) +
           "&timestamp=" + Value(p.timestamp, encode) + "&ver=2.0&access_token=" + signature +
           "&state=" + Value(p.state, encode) + "&custdata=" + Value(custdata.dump(), encode);
}

std::string RoutingBody(const Identity& identity, const std::string& timestamp, const std::string& state) {
    // Unlike WideAreaBody, no value here is ever percent-encoded.
    const std::string ts = timestamp.empty() ? tallygate::NowTimestamp() : timestamp;
    const std::string st = state.empty() ? tallygate::NewState() : state;
    return "eid=" + identity.eid + "&timestamp=" + ts + "&state=" + st + "&client_id=" + identity.client_id +
           "&access_token=" + SignatureOf(identity, ts, st);
}

Json ParsedBody(const httplib::Result& result) {
    // No connection at all: the test is marked failed and the null Json that comes back reads as
    // empty to the callers' lookups.
    if (!result) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
        return Json();
    }
    // Refusals arrive with status 200 as well, and their code sits inside the JSON.
    EXPECT_EQ(result->status, 200) << result->body;
    // Parsing without exceptions returns a discarded value on bad text instead of throwing.
    Json body = Json::parse(result->body, nullptr, false);
    EXPECT_FALSE(body.is_discarded()) << result->body;
    return body;
}

Json InnerOf(const Json& outer) {
    // "data" already holds an object. "DataJson" holds the same envelope as text, and parse throws
    // if that text is not JSON.
    if (outer.contains("data")) return outer["data"];
    if (outer.contains("DataJson") && outer["DataJson"].is_string()) return Json::parse(outer["DataJson"].get<std::string>());
    ADD_FAILURE() << "no inner envelope in " << outer.dump();
    return Json();
}

Json PayloadOf(const Json& inner) {
    // A missing "Result" reads as 0 and fails the check.
    EXPECT_EQ(inner.value("Result", 0), 200) << inner.dump();
    if (!inner.contains("Data") || !inner["Data"].is_string()) {
        ADD_FAILURE() << "\"Data\" is not a text: " << inner.dump();
        return Json();
    }
    // "Data" is JSON written as a string inside the JSON, and parse throws if that string is not
    // valid JSON.
    return Json::parse(inner["Data"].get<std::string>());
}

Json CallLocal(const SimProcess& sim, const Json& custdata, bool encode) {
    return ParsedBody(sim.Post("/Webapi/Router", LocalBody(custdata, encode)));
}

Json CallWideArea(const SimProcess& sim, const WideAreaParams& params, const Json& custdata, bool encode) {
    return ParsedBody(sim.Post("/Qoropenapi/router/", WideAreaBody(params, custdata, encode)));
}

}  // namespace tallysim::test
