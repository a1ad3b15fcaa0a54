#pragma once
// A window on the HTTP exchanges of the calling thread, for tools that show
// what really went out: the bytes come from libcurl as it sends and
// receives them, never rebuilt from the settings. Nothing is recorded while
// the thread has no listener.
#include <functional>
#include <string>

namespace tallygate {

// One request and its answer, as they crossed the wire. After a redirect
// only the last request and its answer are kept.
struct WireExchange {
    std::string url;           // the URL the caller asked for
    std::string requestHead;   // request line and headers, exactly as sent
    std::string requestBody;   // the body bytes, exactly as sent
    std::string responseHead;  // status line and headers of the answer
    std::string responseBody;  // the answer's body as it arrived
    long status = 0;           // the answer's status; 0 when none came
    std::string failure;       // why no answer was taken; empty when one was
};

using WireListener = std::function<void(const WireExchange&)>;

// Sets the calling thread's listener, or stops listening when it is empty.
// It is called once a request has ended, answered or not, before the
// caller sees the outcome.
void SetWireListener(WireListener listener);

}  // namespace tallygate
