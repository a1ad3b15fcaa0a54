#include <tallygate/CComm.h>

#include "ThreadContext.h"
#include "Transport.h"

namespace tallygate {

CComm::CComm() { EnsureStarted(); }

std::string CComm::DESDecrypt(const std::string& /*sText*/) { return {}; }

std::string CComm::DESEncrypt(const std::string& /*sText*/) { return {}; }

bool CComm::PostData(const std::string& sUrl, const std::string& sData, bool bGet, std::int32_t* /*iSize*/,
                     std::string* sRet, std::string* sErrMsg) {
    std::string answer;
    std::string error = sErrMsg ? *sErrMsg : std::string();
    const bool ok = PostRequest(sUrl, sData, bGet, answer, error);
    if (sRet) *sRet = std::move(answer);
    if (sErrMsg) *sErrMsg = std::move(error);
    return ok;
}

}  // namespace tallygate
