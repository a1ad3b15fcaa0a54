#include "Transport.h"

#include <algorithm>

#include "HttpSession.h"
#include "TextHelpers.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate {

namespace {

// Short enough for the event pump to keep a user interface responsive;
// network activity ends a slice at once.
constexpr std::chrono::milliseconds kPollSlice{10};

HttpSession& Session() {
    ThreadContext& context = Context();
    if (!context.http) context.http = std::make_unique<HttpSession>();
    return *context.http;
}

enum class Outcome { kAnswered, kNetworkFailed, kTimedOut };

// Waits for a complete status-200 answer, a failure of the network, or the
// end of the thread's limit. Each round first takes in what has arrived
// (without waiting once the time is up) and looks at the request before it
// looks at the clock: an answer that came while the event pump ran a long
// call is taken, not thrown away as late.
Outcome AwaitAnswer(HttpSession& session, const HttpSession::Request& request) {
    ThreadContext& context = Context();
    const auto deadline = std::chrono::steady_clock::now() + context.requestLimit;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        session.Poll(std::clamp(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(0), kPollSlice));
        if (request.done() && request.failed()) return Outcome::kNetworkFailed;
        if (request.done() && request.status() == 200) return Outcome::kAnswered;
        if (left <= left.zero()) return Outcome::kTimedOut;
        if (context.eventPump) context.eventPump();
    }
}

// The platform's error document: {"DataJson": {"MessageDetail": "..."}}.
void TakeMessageDetail(const std::string& answer, std::string& sErrMsg) {
    const Json document = ParseJson(answer);
    if (!document.is_object()) return;
    const auto dataJson = document.find("DataJson");
    if (dataJson == document.end() || !dataJson->is_object()) return;
    const auto detail = dataJson->find("MessageDetail");
    if (detail != dataJson->end()) sErrMsg = ValueText(*detail);
}

}  // namespace

bool PostRequest(const std::string& sUrl, const std::string& sData, bool bGet, std::string& sRet,
                 std::string& sErrMsg) {
    sRet.clear();
    sErrMsg.clear();
    HttpSession& session = Session();
    const std::unique_ptr<HttpSession::Request> request = session.Start(bGet, sUrl, sData);
    switch (AwaitAnswer(session, *request)) {
        case Outcome::kTimedOut: sErrMsg = "发送请求超时！"; return false;
        case Outcome::kNetworkFailed: sErrMsg = "发送请求失败！\r\n" + request->FailureText(); return false;
        case Outcome::kAnswered: sRet = request->TakeBody(); break;
    }
    if (sRet.empty()) {
        sErrMsg = "发送请求失败！";
        return false;
    }
    if (ContainsNoCase(sRet, "FW-1 at fw-node")) {
        sErrMsg = "发送请求被防火墙拦截！";
        return false;
    }
    if (!ContainsNoCase(sRet, "MessageDetail")) return true;
    TakeMessageDetail(sRet, sErrMsg);
    return false;
}

}  // namespace tallygate
