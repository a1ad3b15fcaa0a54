#pragma once
#include <string>

#include <tallygate/CUrlParas.h>

namespace tallygate {

// What the library may do to a CUrlParas that client programs may not.
class CUrlParasAccess {
public:
    static void SetEid(CUrlParas& paras, const std::string& eid) { paras.eid_ = eid; }
};

}  // namespace tallygate
