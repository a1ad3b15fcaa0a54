#include "Transport.h"

#include <algorithm>
#include <optional>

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

// What the request came to so far: nothing yet, a status-200 answer, or a
// failure of the network. Another status does not end the wait.
std::optional<Outcome> Finished(const HttpSession::Request& request) {
    if (!request.done()) return std::nullopt;
    if (request.failed()) return Outcome::kNetworkFailed;
    if (request.status() == 200) return Outcome::kAnswered;
    return std::nullopt;
}

// Waits for a complete status-200 answer, a failure of the network, or the
// end of the thread's limit. The request is looked at before the clock, and
// once the time is up whatever has arrived meanwhile is still taken in: an
// answer that came while the event pump ran a long call is used, not thrown
// away as late.
Outcome AwaitAnswer(HttpSession& session, const HttpSession::Request& request) {
    ThreadContext& context = Context();
    const auto deadline = std::chrono::steady_clock::now() + context.requestLimit;
    for (;;) {
        if (const std::optional<Outcome> outcome = Finished(request)) return *outcome;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= left.zero()) {
            session.Poll(std::chrono::milliseconds(0));
            return Finished(request).value_or(Outcome::kTimedOut);
        }
        session.Poll(std::clamp(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(1), kPollSlice));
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

// Hands the listener what went out and what came back; the answer text
// is copied only for a listener.
void Report(const WireListener& listener, WireExchange& wire, const HttpSession::Request& request, Outcome outcome,
            const std::string& answer) {
    wire.status = request.status();
    wire.responseBody = answer;
    if (outcome == Outcome::kNetworkFailed) wire.failure = request.FailureText();
    if (outcome == Outcome::kTimedOut) wire.failure = "发送请求超时！";
    listener(wire);
}

}  // namespace

bool PostRequest(const std::string& sUrl, const std::string& sData, bool bGet, std::string& sRet,
                 std::string& sErrMsg) {
    sRet.clear();
    sErrMsg.clear();
    HttpSession& session = Session();
    // Copied: a listener may replace itself while it runs.
    const WireListener listener = Context().wireListener;
    WireExchange wire;
    if (listener) wire.url = sUrl;
    const std::unique_ptr<HttpSession::Request> request =
        session.Start(bGet, sUrl, sData, listener ? &wire : nullptr);
    const Outcome outcome = AwaitAnswer(session, *request);
    if (outcome == Outcome::kAnswered) sRet = request->TakeBody();
    if (listener) Report(listener, wire, *request, outcome, sRet);
    switch (outcome) {
        case Outcome::kTimedOut: sErrMsg = "发送请求超时！"; return false;
        case Outcome::kNetworkFailed: sErrMsg = "发送请求失败！\r\n" + request->FailureText(); return false;
        case Outcome::kAnswered: break;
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
