#include "CallApi.h"

#include <chrono>
#include <optional>

#include <tallygate/CComm.h>

#include "JsonReader.h"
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
const char* MemberOf(const JsonReader& reader, std::string_view object, const char* first, const char* second) {
    if (reader.Member(object, first)) return first;
    if (reader.Member(object, second)) return second;
    return nullptr;
}

// ValueText of a member; the empty text when there is none.
std::string TextOfMember(const JsonReader& reader, std::string_view object, std::string_view name) {
    const std::optional<std::string_view> value = reader.Member(object, name);
    return value ? TextAt(*value) : std::string();
}

// The inner envelope: an object, or the JSON text of one. Text that does not
// open with "{" is taken to be encrypted and goes through the decryption
// routine first. A text read here is kept in text, which the reader points
// into; an object already read stays with the outer reader.
struct InnerEnvelope {
    std::string text;
    std::optional<JsonReader> ownReader;
    const JsonReader* reader = nullptr;
    std::string_view object;

    InnerEnvelope(const JsonReader& outer, std::string_view data) {
        if (data.starts_with('{')) {
            reader = &outer;
            object = data;
            return;
        }
        if (!data.starts_with('"')) return;
        text = TextAt(data);
        if (!text.starts_with('{')) text = CComm::DESDecrypt(text);
        ownReader = JsonReader::Read(text);
        if (!ownReader || !ownReader->IsObject()) return;
        reader = &*ownReader;
        object = ownReader->Root();
    }
    InnerEnvelope(const InnerEnvelope&) = delete;
    InnerEnvelope& operator=(const InnerEnvelope&) = delete;

    std::optional<std::string_view> Member(std::string_view name) const { return reader->Member(object, name); }
    std::string Text(std::string_view name) const { return TextOfMember(*reader, object, name); }
};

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
    working.PostAndReturn += "\r\n返回:\r\n";
    working.PostAndReturn += answer;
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
    const std::optional<JsonReader> outer = JsonReader::Read(answer);
    if (!outer || !outer->IsObject()) {
        sErrMsg = "API接口返回格式无法识别的数据（不是JSON数据）,返回数据如下：\r\n" + answer;
        return false;
    }
    const std::string_view root = outer->Root();
    const char* status = MemberOf(*outer, root, "code", "Result");
    if (!status) {
        sErrMsg = kMissingStatus;
        return false;
    }
    const std::string_view statusValue = *outer->Member(root, status);
    if (!IsOuterStatus200(ValueAt(statusValue))) {
        reading->platformCode = TextAt(statusValue);
        sErrMsg = TextOfMember(*outer, root, "ErrMsg");
        RecordTiming(sRecord, started);
        return false;
    }
    const char* dataName = MemberOf(*outer, root, "data", "DataJson");
    if (!dataName) {
        sErrMsg = kMissingStatus;
        return false;
    }
    const InnerEnvelope inner(*outer, *outer->Member(root, dataName));
    if (!inner.reader) {
        sErrMsg = std::string("数据格式错误的") + dataName;
        RecordTiming(sRecord, started);
        return false;
    }
    const std::optional<std::string_view> result = inner.Member("Result");
    const bool ok = result && IsInnerStatus200(ValueAt(*result));
    if (ok) {
        const std::string payload = inner.Text("Data");
        sRecord += "\r\n返回中的Data:";
        sRecord += payload;
        if (!payload.empty()) oRtnData = ParseJson(payload);
        reading->payloadUnreadable = !payload.empty() && oRtnData.is_null();
    } else {
        if (result) reading->platformCode = TextAt(*result);
        sErrMsg = inner.Text("ErrMsg");
    }
    RecordTiming(sRecord, started);
    return ok;
}

}  // namespace tallygate
