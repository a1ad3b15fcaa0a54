/*
 * CData.cpp resets a settings record to its defaults and builds the router URL for the record's
 * channel.
 */
#include "CData.h"

#include "TextHelpers.h"

namespace tallygate {

namespace {
std::string WithScheme(const std::string& server) {
    return StartsWithNoCase(server, "http") ? server : "http://" + server;
}
}  // namespace

void CData::Clear() {
    Channel = eWAN;
    APISvrIP = "127.0.0.1";
    APISvrPort = "10001";
    eid.clear();
    client_id.clear();
    client_secret.clear();
    auth_token.clear();
    netid.clear();
    DBServerIP.clear();
    AccountDB.clear();
    isencrypt = false;
    async = false;
    Encode = false;
    NoValNoField = false;
    ForGetEg = false;
    PostAndReturn.clear();
    PostDesc.clear();
    SSHServerIP.clear();
}

std::string CData::RouterUrl() const {
    switch (Channel) {
        // An empty SSHServerIP still yields a non-empty URL, so callers check SSHServerIP
        // separately for eWAN.
        case eWAN: return WithScheme(SSHServerIP) + "/Qoropenapi/router/";
        case eLAN: return WithScheme(APISvrIP) + ":" + APISvrPort + "/Webapi/Router";
        default: return {};
    }
}

}  // namespace tallygate
