#pragma once
#include <tallygate/Export.h>
#include <cstdint>
#include <string>

namespace tallygate {

// Raw access to the library's HTTP transport for client programs.
class TALLYGATE_API CComm {
public:
    CComm();

    // Kept for callers that use them; both give the empty text.
    static std::string DESDecrypt(const std::string& sText);
    static std::string DESEncrypt(const std::string& sText);

    // Posts sData to sUrl ("GET" when bGet is set, the body still sent) and
    // waits up to 30 seconds for a complete status-200 answer. *sRet and
    // *sErrMsg are emptied first; the answer goes to *sRet, the reason of a
    // failure to *sErrMsg. A failure of the network returns false at once
    // with "发送请求失败！", CR LF and the reason. iSize is accepted and never
    // used. Only a malformed URL, or a scheme other than http or https,
    // raises tallygate::Error.
    bool PostData(const std::string& sUrl, const std::string& sData, bool bGet = false, std::int32_t* iSize = nullptr,
                  std::string* sRet = nullptr, std::string* sErrMsg = nullptr);
};

}  // namespace tallygate
