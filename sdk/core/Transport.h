#pragma once
#include <functional>
#include <string>

namespace tallygate {

// Posts sData to sUrl ("GET" instead of "POST" when bGet is set) and waits
// for a complete answer with status 200 for at most the thread's limit
// (30 seconds), running the thread's event pump while it waits. Any other
// status does not end the wait early.
//
// sRet and sErrMsg are emptied first; sRet receives the answer text once
// accepted, sErrMsg the reason of a failure. A failure of the network (no
// connection, unknown host, reset, an answer cut short, TLS) ends the wait
// at once: false with "发送请求失败！", CR LF and libcurl's description.
// Only a malformed URL, or a scheme other than http or https, raises
// tallygate::Error.
//
// The thread's last error (CSync::LastError) gets the kind of a failure
// and the answer's HTTP status. With the thread's FailFastOnHttpError on,
// a complete answer with a status other than 200 ends the wait at once.
bool PostRequest(const std::string& sUrl, const std::string& sData, bool bGet, std::string& sRet,
                 std::string& sErrMsg);

// Runs a read (a call that changes nothing on the platform) and, as often
// as the thread's Retries setting allows, runs it again after a failure of
// the network or a timeout, waiting longer each time. Never for a push.
bool WithReadRetries(const std::function<bool()>& attempt);

}  // namespace tallygate
