// ParseJson with any text: no object, or an object or array whose compact
// and indented texts read back to the same value.
#include <WebApi.h>

#include "FuzzSupport.h"

using namespace tallygate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Json value = ParseJson(fuzz::TextOf(data, size));
    if (value.is_null()) return 0;
    fuzz::Require(value.is_object() || value.is_array(), "ParseJson gives an object, an array or nothing");
    fuzz::Require(ParseJson(JsonToText(value, false)) == value, "compact JSON text reads back to the same value");
    fuzz::Require(ParseJson(JsonToText(value, true)) == value, "indented JSON text reads back to the same value");
    return 0;
}
