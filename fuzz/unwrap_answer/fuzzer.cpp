// The answer handling of a call with any answer text: True with data and no
// error text, or False with no data; the account of the call ends with the
// timing line whenever it has anything.
#include <chrono>

#include "CallApi.h"
#include "FuzzSupport.h"

using namespace tallygate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer(fuzz::TextOf(data, size));
    Json payload;
    std::string error;
    std::string record;
    const bool ok = UnwrapAnswer(answer, payload, error, record, std::chrono::steady_clock::now());
    if (ok) {
        fuzz::Require(error.empty(), "a successful call has no error text");
        fuzz::Require(payload.is_null() || payload.is_object() || payload.is_array(), "the data is JSON or nothing");
        fuzz::Require(record.starts_with("\r\n返回中的Data:"), "a successful call records its payload");
    } else {
        fuzz::Require(payload.is_null(), "a failed call hands back no data");
    }
    fuzz::Require(record.empty() || record.ends_with("秒\r\n\r\n"), "a recorded call ends with its timing");
    return 0;
}
