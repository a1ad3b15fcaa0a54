// The simulator's reading of a form body, with every name the routers and
// the routing service give it for the parameter that runs to the end.
#include <FormBody.h>
#include <WebApi.h>

#include "FuzzSupport.h"

using namespace tallygate;

namespace {

// Where the parameter that runs to the end starts, as the client writes it.
bool HasLastParameter(std::string_view body, std::string_view name) {
    const std::string first = std::string(name) + "=";
    return body.starts_with(first) || body.find("&" + first) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::TextOf(data, size);
    for (const std::string_view lastName : {"", "custdata", "CustData"}) {
        const tallysim::FormFields fields = tallysim::ParseFormBody(body, lastName);
        if (!lastName.empty() && HasLastParameter(body, lastName)) {
            fuzz::Require(fields.contains(lastName), "the parameter that runs to the end is found");
        }
        for (const auto& [name, value] : fields) {
            fuzz::Require(value.size() <= body.size(), "a value is never longer than the body");
        }
    }
    fuzz::Require(tallygate::DecodePercent(body).size() <= body.size(), "decoding never makes a text longer");
    return 0;
}
