#include <tallygate/CComm.h>

#include "ThreadContext.h"
#include "Transport.h"

namespace tallygate {

CComm::CComm() { EnsureStarted(); }

std::string CComm::DESDecrypt(const std::string& /*sText*/) { return {}; }

std::string CComm::DESEncrypt(const std::string& /*sText*/) { return {}; }

bool CComm::PostData(const std::string& sUrl, const std::string& sData, bool bGet, std::int32_t* /*iSize*/,
                     std::string* sRet, std::string* sErrMsg) {
    // The texts are copied first: the caller may pass its own sRet or
    // sErrMsg variable as the URL or the data.
    const std::string url = sUrl, data = sData;
    if (sRet) sRet->clear();
    if (sErrMsg) sErrMsg->clear();
    std::string answer, error;
    const bool ok = PostRequest(url, data, bGet, answer, error);
    if (sRet) *sRet = std::move(answer);
    if (sErrMsg) *sErrMsg = std::move(error);
    return ok;
}

}  // namespace tallygate
