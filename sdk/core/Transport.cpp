#include "Transport.h"

#include <algorithm>

#include <curl/curl.h>

#include <tallygate/Error.h>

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

// Waits for a complete status-200 answer; false when the limit ran out first.
bool AwaitAcceptedAnswer(HttpSession& session, HttpSession::Request& request, std::string& sRet) {
    ThreadContext& context = Context();
    const auto deadline = std::chrono::steady_clock::now() + context.requestLimit;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        if (request.done() && request.result() != CURLE_OK) {
            throw Error(std::string("HTTP request failed: ") +
                        curl_easy_strerror(static_cast<CURLcode>(request.result())));
        }
        if (request.done() && request.status() == 200) {
            sRet = request.TakeBody();
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        session.Poll(std::clamp(left, std::chrono::milliseconds(1), kPollSlice));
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
    HttpSession& session = Session();
    const std::unique_ptr<HttpSession::Request> request = session.Start(bGet, sUrl, sData);
    if (!AwaitAcceptedAnswer(session, *request, sRet)) {
        sErrMsg = "发送请求超时！";
        return false;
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
