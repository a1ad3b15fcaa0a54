#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <tallygate/CRJData.h>
#include <tallygate/Json.h>

namespace tallygate {

// The custdata envelope: product, account set and body. UserID, PassWord,
// CurrentPage and ItemsOfPage are carried for callers and never serialised.
class CRJ {
public:
    CRJ();

    std::string ProductID = "S1S013S001";
    std::string AccountDB = "RURIRA_Verova";
    std::string UserID;
    std::string PassWord;
    std::int32_t CurrentPage = 0;
    std::int32_t ItemsOfPage = 0;
    std::shared_ptr<CRJData> Data;

    Json toJson() const;
    // Indented when the thread's ForGetEg switch is on, compact otherwise.
    std::string toString() const;
};

}  // namespace tallygate
