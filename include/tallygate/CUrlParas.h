#pragma once
#include <tallygate/Export.h>
#include <memory>
#include <string>

#include <tallygate/CRJ.h>

namespace tallygate {

// Builds the form text every API call posts to the router. On the
// wide-area channel it carries the enterprise and developer identity, a
// timestamp, a random state and a signature made from client_secret and
// auth_token; neither of those two is ever sent itself.
class TALLYGATE_API CUrlParas {
public:
    CUrlParas();

    // The enterprise number; only the library sets it.
    const std::string& eid() const { return eid_; }
    std::string client_id;
    std::string client_secret;
    std::string auth_token;
    std::string netid;
    std::string Method = "qor.APP004088.acctplatform.AcctController.DealAcctPlatForm";
    // Kept for callers; the "ver" parameter always goes out as "2.0".
    std::string Ver = "2.0";
    std::shared_ptr<CRJ> CustData;
    // Kept for callers; no request changes with it.
    bool isencrypt = false;

    // The query text for the thread's current channel, with sCustData as the
    // custdata (CustData's text when sCustData is empty). Leaves the
    // parameters, one per line, in the thread's PostDesc.
    std::string GetParas(const std::string& sCustData = {}) const;

private:
    friend class CUrlParasAccess;
    std::string eid_;
};

}  // namespace tallygate
