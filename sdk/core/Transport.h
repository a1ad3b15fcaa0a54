#pragma once
#include <string>

namespace tallygate {

// Posts sData to sUrl ("GET" instead of "POST" when bGet is set) and waits
// for a complete answer with status 200 for at most the thread's limit
// (30 seconds), running the thread's event pump while it waits. Any other
// status does not end the wait early.
//
// sRet is emptied first and receives the answer text once accepted;
// sErrMsg is written only on failure. A malformed URL or a failure of the
// HTTP layer itself (the server cannot be reached) raises tallygate::Error.
bool PostRequest(const std::string& sUrl, const std::string& sData, bool bGet, std::string& sRet,
                 std::string& sErrMsg);

}  // namespace tallygate
