#include "Transport.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "HttpSession.h"
#include "TextHelpers.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate {

namespace {

// Short enough for the event pump to keep a user interface responsive;
// network activity ends a slice at once.
constexpr std::chrono::milliseconds kPollSlice{10};
// Without an event pump nothing needs the thread before the network or the
// deadline does: it wakes once a second instead of a hundred times.
constexpr std::chrono::milliseconds kQuietSlice{1000};

// A read tried again after a failure of the network waits a little longer
// each time: 0.5 s, 1 s, 2 s, ... at most 8 s.
constexpr std::chrono::milliseconds kFirstBackoff{500};
constexpr std::chrono::milliseconds kLongestBackoff{8000};

std::chrono::milliseconds Slice(const ThreadContext& context) { return context.eventPump ? kPollSlice : kQuietSlice; }

// Lets the thread's event pump run while the time passes.
void PumpWhileWaiting(std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    const ThreadContext& context = Context();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(Slice(context), until - std::chrono::steady_clock::now()));
        if (context.eventPump) context.eventPump();
    }
}

HttpSession& Session() {
    ThreadContext& context = Context();
    if (!context.http) context.http = std::make_unique<HttpSession>();
    return *context.http;
}

enum class Outcome { kAnswered, kNetworkFailed, kTimedOut, kHttpStatus };

// What the request came to so far: nothing yet, a status-200 answer, or a
// failure of the network. Another status does not end the wait, unless the
// thread's policy says to fail fast on it.
std::optional<Outcome> Finished(const HttpSession::Request& request) {
    if (!request.done()) return std::nullopt;
    if (request.failed()) return Outcome::kNetworkFailed;
    if (request.status() == 200) return Outcome::kAnswered;
    if (Context().failFastOnHttpError) return Outcome::kHttpStatus;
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
        session.Poll(std::clamp(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(1), Slice(context)));
        if (context.eventPump) context.eventPump();
    }
}

std::string HttpStatusText(long status) { return "服务器的回答不是200，HTTP状态码：" + std::to_string(status); }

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
    if (outcome == Outcome::kHttpStatus) wire.failure = HttpStatusText(request.status());
    listener(wire);
}

// The call's text and its kind, for the caller and the thread's last error.
bool Fail(ErrorKind kind, long status, std::string text, std::string& sErrMsg) {
    sErrMsg = std::move(text);
    Context().lastError = CallError{kind, status, {}, sErrMsg};
    return false;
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
    const long status = request->status();
    Context().lastError = CallError{ErrorKind::None, status, {}, {}};
    switch (outcome) {
        // A wait that ran out after an answer with another status is told
        // apart by the status: the server was reached.
        case Outcome::kTimedOut:
            return Fail(status != 0 ? ErrorKind::HttpStatus : ErrorKind::Timeout, status, "发送请求超时！", sErrMsg);
        case Outcome::kNetworkFailed:
            return Fail(ErrorKind::Transport, status, "发送请求失败！\r\n" + request->FailureText(), sErrMsg);
        case Outcome::kHttpStatus: return Fail(ErrorKind::HttpStatus, status, HttpStatusText(status), sErrMsg);
        case Outcome::kAnswered: break;
    }
    if (sRet.empty()) return Fail(ErrorKind::Transport, status, "发送请求失败！", sErrMsg);
    // A firewall's page is an answer that refuses, not a failure of the network.
    if (ContainsNoCase(sRet, "FW-1 at fw-node")) return Fail(ErrorKind::Platform, status, "发送请求被防火墙拦截！", sErrMsg);
    if (!ContainsNoCase(sRet, "MessageDetail")) return true;
    TakeMessageDetail(sRet, sErrMsg);
    return Fail(ErrorKind::Platform, status, sErrMsg, sErrMsg);
}

bool WithReadRetries(const std::function<bool()>& attempt) {
    ThreadContext& context = Context();
    for (int retry = 0;; ++retry) {
        if (attempt()) return true;
        const ErrorKind kind = context.lastError.kind;
        if (retry >= context.readRetries || (kind != ErrorKind::Transport && kind != ErrorKind::Timeout)) return false;
        PumpWhileWaiting(std::min(kFirstBackoff * (1 << std::min(retry, 4)), kLongestBackoff));
    }
}

}  // namespace tallygate
