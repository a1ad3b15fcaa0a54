#pragma once
#include <string>

#include <tallygate/Json.h>

namespace tallygate {

// Posts a finished query text to the router of the thread's working
// settings and unwraps the platform's two-level answer envelope. On success
// oRtnData holds the parsed payload (null when it is empty); on failure
// sErrMsg says why and oRtnData is null. Writes an account of the call
// (URL, posted data, answer, payload, time) into the thread's PostAndReturn;
// sShow is the posted data shown there when PostDesc is empty.
bool CallApi(const std::string& sParas, Json& oRtnData, std::string& sErrMsg, const std::string& sShow);

}  // namespace tallygate
