#include "CallApi.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include <tallygate/CComm.h>

#include "TextHelpers.h"
#include "ThreadContext.h"
#include "Transport.h"
#include "WebApi.h"

namespace tallygate {

namespace {

using Clock = std::chrono::steady_clock;

// A wide-area call goes to the server of the product chosen for the
// account; without one there is nowhere to send it.
constexpr const char* kNoProductChosen =
    "广域网通道尚未选择产品（服务器）：请在通道设置中选择产品，"
    "或在程序中调用 tallygate::ChooseProduct，命令行用 --product。";

constexpr const char* kMissingStatus = "返回数据不规范，找不到特定字段code或Result";

// The outer status: the number at the start of its text; a text that does
// not start with one reads as 0.
bool IsOuterStatus200(const Json& value) { return LeadingDecimal(ValueText(value)).value_or(0) == 200; }

// The inner status: a number, or a text that is wholly a number.
bool IsInnerStatus200(const Json& value) {
    if (value.is_number()) return value.get<double>() == 200;
    return value.is_string() && WholeDecimal(value.get_ref<const std::string&>()) == 200;
}

// The first of two member names that the object has.
const char* MemberOf(const Json& object, const char* first, const char* second) {
    if (object.contains(first)) return first;
    if (object.contains(second)) return second;
    return nullptr;
}

// The inner envelope: an object, or the JSON text of one. Text that does not
// open with "{" is taken to be encrypted and goes through the decryption
// routine first.
Json InnerEnvelope(Json&& data) {
    if (data.is_object()) return std::move(data);
    if (!data.is_string()) return Json();
    std::string text = data.get<std::string>();
    if (!text.starts_with('{')) text = CComm::DESDecrypt(text);
    Json inner = ParseJson(text);
    return inner.is_object() ? inner : Json();
}

void RecordTiming(std::string& sRecord, Clock::time_point started) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    sRecord += "\r\n耗费时间:" + ElapsedText(elapsed) + "秒\r\n\r\n";
}

}  // namespace

bool CallApi(const std::string& sParas, Json& oRtnData, std::string& sErrMsg, const std::string& sShow) {
    ThreadContext& context = Context();
    CData& working = context.working;
    sErrMsg.clear();
    oRtnData = Json();
    working.PostAndReturn.clear();
    context.payloadUnreadable = false;

    const std::string url = working.RouterUrl();
    if (url.empty() || (working.Channel == eWAN && working.SSHServerIP.empty())) {
        sErrMsg = url.empty() ? "无路由！" : kNoProductChosen;
        context.lastError = CallError{ErrorKind::Usage, 0, {}, sErrMsg};
        return false;
    }
    const Clock::time_point started = Clock::now();
    const std::string& posted = !working.PostDesc.empty() ? working.PostDesc : !sShow.empty() ? sShow : sParas;
    working.PostAndReturn = "Post Url:" + url + "\r\nPost数据:\r\n" + posted;

    std::string answer;
    const bool sent = PostRequest(url, sParas, false, answer, sErrMsg);
    // A call made from the event pump meanwhile may have rewritten the
    // text; this call's lines follow whatever is there now.
    working.PostAndReturn += "\r\n返回:\r\n" + answer;
    if (!sent) return false;
    AnswerReading reading;
    const bool ok = UnwrapAnswer(answer, oRtnData, sErrMsg, working.PostAndReturn, started, &reading);
    context.payloadUnreadable = reading.payloadUnreadable;
    if (ok) return true;
    context.lastError.kind = ErrorKind::Platform;
    context.lastError.code = reading.platformCode;
    context.lastError.text = sErrMsg;
    return false;
}

bool LastPayloadUnreadable() { return Context().payloadUnreadable; }

bool UnwrapAnswer(const std::string& answer, Json& oRtnData, std::string& sErrMsg, std::string& sRecord,
                  std::chrono::steady_clock::time_point started, AnswerReading* reading) {
    AnswerReading ignored;
    if (!reading) reading = &ignored;
    *reading = AnswerReading{};
    Json outer = ParseJson(answer);
    if (!outer.is_object()) {
        sErrMsg = "API接口返回格式无法识别的数据（不是JSON数据）,返回数据如下：\r\n" + answer;
        return false;
    }
    const char* status = MemberOf(outer, "code", "Result");
    if (!status) {
        sErrMsg = kMissingStatus;
        return false;
    }
    if (!IsOuterStatus200(outer[status])) {
        reading->platformCode = ValueText(outer[status]);
        sErrMsg = MemberText(outer, "ErrMsg");
        RecordTiming(sRecord, started);
        return false;
    }
    const char* dataName = MemberOf(outer, "data", "DataJson");
    if (!dataName) {
        sErrMsg = kMissingStatus;
        return false;
    }
    const Json inner = InnerEnvelope(std::move(outer[dataName]));
    if (inner.is_null()) {
        sErrMsg = std::string("数据格式错误的") + dataName;
        RecordTiming(sRecord, started);
        return false;
    }
    const auto result = inner.find("Result");
    const bool ok = result != inner.end() && IsInnerStatus200(*result);
    if (ok) {
        const std::string payload = MemberText(inner, "Data");
        sRecord += "\r\n返回中的Data:" + payload;
        if (!payload.empty()) oRtnData = ParseJson(payload);
        reading->payloadUnreadable = !payload.empty() && oRtnData.is_null();
    } else {
        if (result != inner.end()) reading->platformCode = ValueText(*result);
        sErrMsg = MemberText(inner, "ErrMsg");
    }
    RecordTiming(sRecord, started);
    return ok;
}

}  // namespace tallygate
