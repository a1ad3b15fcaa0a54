#pragma once
#include <string>

#include <tallygate/ChannelType.h>

namespace tallygate {

// The connection settings record. Each thread keeps two: the saved settings
// (what the store holds) and the working settings every call reads.
class CData {
public:
    CData() { Clear(); }

    ChannelType Channel;
    std::string APISvrIP;
    std::string APISvrPort;
    std::string eid;
    std::string client_id;
    std::string client_secret;
    std::string auth_token;
    std::string netid;
    std::string DBServerIP;
    std::string AccountDB;
    bool isencrypt;
    bool async;
    bool Encode;
    bool NoValNoField;
    bool ForGetEg;
    std::string PostAndReturn;
    std::string PostDesc;
    std::string SSHServerIP;

    void Clear();
    CData Clone() const { return *this; }
    // Copies every value of other into this object, which keeps its identity.
    void Paste(const CData& other) { *this = other; }

    // The router of the current channel, or the empty text when it has none.
    std::string RouterUrl() const;
};

}  // namespace tallygate
