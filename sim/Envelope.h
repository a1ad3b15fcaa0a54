#pragma once
// The answer envelopes of the platform. The wide-area router wraps the inner
// object as "data" (an object); the local-network router as "DataJson" (the
// inner object's JSON text). The inner "Data" is always the payload's JSON
// text. Every answer travels with HTTP status 200: the client reads the
// status from the envelope, and treats any other HTTP status as no answer.
#include <string>

#include <tallygate/Json.h>

namespace tallysim {

enum class Wire { LocalNetwork, WideArea };

// {"Result":200,"ErrMsg":"","Data":"<payload text>"}
tallygate::Json InnerSuccess(std::string payloadText);
// {"Result":500,"ErrMsg":message,"Data":""}
tallygate::Json InnerFailure(const std::string& message);

// The inner object in the outer envelope of the wire, status 200.
std::string AnswerText(Wire wire, const tallygate::Json& inner);
// A request turned away: the outer status is code, with message in "ErrMsg"
// (and in "msg" on the wide-area wire).
std::string RefusalText(Wire wire, int code, const std::string& message);

// Compact JSON text; bytes that are not UTF-8 (a text column holding
// binary data) become U+FFFD instead of failing the answer.
std::string JsonText(const tallygate::Json& value);

}  // namespace tallysim
