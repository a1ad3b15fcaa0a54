#pragma once
#include <cstdint>
#include <string>

namespace tallygate {

// Raw access to the library's HTTP transport for client programs.
class CComm {
public:
    CComm();

    // Kept for callers that use them; both give the empty text.
    static std::string DESDecrypt(const std::string& sText);
    static std::string DESEncrypt(const std::string& sText);

    // Posts sData to sUrl ("GET" when bGet is set, the body still sent) and
    // waits up to 30 seconds for a complete status-200 answer. The answer
    // goes to *sRet; a failure text to *sErrMsg, which is left alone on
    // success. iSize is accepted and never used. A malformed URL or an
    // unreachable server raises tallygate::Error.
    bool PostData(const std::string& sUrl, const std::string& sData, bool bGet = false, std::int32_t* iSize = nullptr,
                  std::string* sRet = nullptr, std::string* sErrMsg = nullptr);
};

}  // namespace tallygate
