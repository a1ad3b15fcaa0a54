#pragma once
// Request bodies as the client kit builds them, and the answers taken apart.
#include <string>

#include <tallygate/Json.h>

#include "SimProcess.h"

namespace tallysim::test {

using tallygate::Json;

inline constexpr const char* kMethodName = "qor.APP004088.acctplatform.AcctController.DealAcctPlatForm";

// The demo identity of the simulator's built-in configuration.
struct Identity {
    std::string eid = "100001";
    std::string client_id = "demo-client";
    std::string client_secret = "demo-secret";
    std::string auth_token = "demo-token";
};

struct WideAreaParams {
    Identity identity;
    std::string netid = "net-demo-01";
    std::string method = kMethodName;
    std::string timestamp;  // empty: now
    std::string state;      // empty: a fresh one
};

Json Custdata(const std::string& action, const std::string& accountDB, const std::string& sql = "");
// A push of rows to the account set RURIRA_Verova under the action's name.
Json Push(const std::string& action, const Json& rows);

// encode: percent-encode every value, as the client's Encode switch does.
std::string LocalBody(const Json& custdata, bool encode = false);
std::string WideAreaBody(WideAreaParams params, const Json& custdata, bool encode = false);
std::string RoutingBody(const Identity& identity, const std::string& timestamp = "", const std::string& state = "");

// The answer body parsed; fails the test when it is not JSON.
Json ParsedBody(const httplib::Result& result);
// The inner envelope: "data" as it is, or "DataJson" parsed from its text.
Json InnerOf(const Json& outer);
// The inner "Data" text parsed.
Json PayloadOf(const Json& inner);

// Posts to the router of the wire and returns the parsed outer envelope.
Json CallLocal(const SimProcess& sim, const Json& custdata, bool encode = false);
Json CallWideArea(const SimProcess& sim, const WideAreaParams& params, const Json& custdata, bool encode = false);

}  // namespace tallysim::test
