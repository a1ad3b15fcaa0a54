// The one-pass reader against the plain route it replaces, on the same
// bytes: ParseJson against a bracket count plus nlohmann's parser, and the
// answer handling against parsing the envelope into documents level by
// level. Both must come to the same document, or the same failure with the
// same text.
#include <chrono>
#include <string>

#include <tallygate/CComm.h>

#include "CallApi.h"
#include "FuzzSupport.h"
#include "TextHelpers.h"
#include "WebApi.h"

using namespace tallygate;

namespace {

// The depth check comes first, then nlohmann parses without exceptions, and anything but an object
// or array, including a failed parse, becomes null.
Json ReferenceParse(std::string_view text) {
    if (NestsTooDeep(text)) return Json();
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    return value.is_object() || value.is_array() ? value : Json();
}

// Returns the first name the object holds, preferring first, or null when it holds neither.
const char* MemberOf(const Json& object, const char* first, const char* second) {
    if (object.contains(first)) return first;
    if (object.contains(second)) return second;
    return nullptr;
}

// Holds what one route produces for an input, so the entry point can compare the two routes field
// by field.
struct Outcome {
    bool ok = false;
    Json payload;
    std::string error;
    std::string record;
    AnswerReading reading;
};

// The answer handling as two parses of documents would do it; the record
// stops before the timing line, which depends on the clock.
Outcome ReferenceUnwrap(const std::string& answer) {
    Outcome out;
    Json outer = ReferenceParse(answer);
    if (!outer.is_object()) {
        out.error = "API接口返回格式无法识别的数据（不是JSON数据）,返回数据如下：\r\n" + answer;
        return out;
    }
    const char* status = MemberOf(outer, "code", "Result");
    if (!status) {
        out.error = "返回数据不规范，找不到特定字段code或Result";
        return out;
    }
    // A status with no leading decimal counts as 0 and so fails, and its text becomes the platform
    // code.
    if (LeadingDecimal(ValueText(outer[status])).value_or(0) != 200) {
        out.reading.platformCode = ValueText(outer[status]);
        out.error = MemberText(outer, "ErrMsg");
        return out;
    }
    const char* dataName = MemberOf(outer, "data", "DataJson");
    if (!dataName) {
        // A missing data member gives the same error text as a missing status.
        out.error = "返回数据不规范，找不到特定字段code或Result";
        return out;
    }
    Json inner;
    // Data may be an object used as is or a string; any other kind leaves inner null and fails
    // below.
    Json& data = outer[dataName];
    if (data.is_object()) {
        inner = data;
    } else if (data.is_string()) {
        std::string text = data.get<std::string>();
        // A string that does not start with '{' is decrypted before parsing.
        if (!text.starts_with('{')) text = CComm::DESDecrypt(text);
        inner = ReferenceParse(text);
        // An array parsed from the string is rejected too, because only an object is accepted.
        if (!inner.is_object()) inner = Json();
    }
    if (inner.is_null()) {
        out.error = std::string("数据格式错误的") + dataName;
        return out;
    }
    const auto result = inner.find("Result");
    // The number 200.0 passes because it compares as a double; a string must be wholly the decimal
    // 200.
    const bool numberOk = result != inner.end() && result->is_number() && result->get<double>() == 200;
    const bool textOk = result != inner.end() && result->is_string() && WholeDecimal(result->get<std::string>()) == 200;
    out.ok = numberOk || textOk;
    if (out.ok) {
        const std::string payload = MemberText(inner, "Data");
        out.record = "\r\n返回中的Data:" + payload;
        if (!payload.empty()) out.payload = ReferenceParse(payload);
        // An empty Data gives a null payload that is not counted unreadable, while a non-empty one
        // that parses to nothing is.
        out.reading.payloadUnreadable = !payload.empty() && out.payload.is_null();
    } else {
        if (result != inner.end()) out.reading.platformCode = ValueText(*result);
        out.error = MemberText(inner, "ErrMsg");
    }
    return out;
}

std::string WithoutTiming(const std::string& record) {
    // Everything before the last timing marker is kept, and a record without one is returned
    // whole.
    const std::size_t timing = record.rfind("\r\n耗费时间:");
    return timing == std::string::npos ? record : record.substr(0, timing);
}

void RequireSame(const Json& ours, const Json& reference, const char* promise) {
    // Dumps are compared too because 1 and 1.0 compare equal but dump differently.
    fuzz::Require(ours == reference && ours.dump() == reference.dump(), promise);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::TextOf(data, size));
    RequireSame(ParseJson(text), ReferenceParse(text), "ParseJson reads as the plain parser does");

    Outcome ours;
    // The timing text is the only part that depends on the clock, and WithoutTiming removes it
    // before the records are compared.
    ours.ok = UnwrapAnswer(text, ours.payload, ours.error, ours.record, std::chrono::steady_clock::now(), &ours.reading);
    const Outcome reference = ReferenceUnwrap(text);
    fuzz::Require(ours.ok == reference.ok, "the answer succeeds or fails as with two parses");
    fuzz::Require(ours.error == reference.error, "a failure has the same text as with two parses");
    RequireSame(ours.payload, reference.payload, "the payload is the document two parses give");
    fuzz::Require(WithoutTiming(ours.record) == reference.record, "the record shows the same payload");
    fuzz::Require(ours.reading.platformCode == reference.reading.platformCode, "the platform's status reads the same");
    fuzz::Require(ours.reading.payloadUnreadable == reference.reading.payloadUnreadable,
                  "an unreadable payload is told apart alike");
    return 0;
}
