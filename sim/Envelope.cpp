/*
 * Builds the JSON text of every answer. The inner object carries 200 or 500 with the payload text
 * in "Data", and AnswerText and RefusalText wrap it for the chosen wire.
 */
#include "Envelope.h"

namespace tallysim {

using tallygate::Json;

std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json InnerSuccess(std::string payloadText) {
    return {{"Result", 200}, {"ErrMsg", ""}, {"Data", std::move(payloadText)}};
}

Json InnerFailure(const std::string& message) { return {{"Result", 500}, {"ErrMsg", message}, {"Data", ""}}; }

std::string AnswerText(Wire wire, const Json& inner) {
    if (wire == Wire::WideArea) return JsonText({{"code", 200}, {"msg", ""}, {"data", inner}});
    // The local-network wire encodes twice: the inner object is dumped to text and then stored as
    // a string in "DataJson".
    return JsonText({{"Result", 200}, {"ErrMsg", ""}, {"DataJson", JsonText(inner)}});
}

std::string RefusalText(Wire wire, int code, const std::string& message) {
    if (wire == Wire::WideArea) return JsonText({{"code", code}, {"msg", message}, {"ErrMsg", message}});
    return JsonText({{"Result", code}, {"ErrMsg", message}});
}

}  // namespace tallysim
