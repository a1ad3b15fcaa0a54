#pragma once
#include <chrono>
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

// The part of CallApi after the transport: unwraps the answer text into
// oRtnData (True) or sErrMsg (False); both come in empty. Appends the
// payload line and, once the answer reached a status decision, the time
// taken since started to sRecord (the thread's PostAndReturn). Needs no
// network, so the answer handling can be driven with any text.
//
// When reading is given it receives what the caller may want beside the
// result: a refusal's status as the platform wrote it, and whether the
// answer succeeded with a "Data" text that is no JSON the library reads.
struct AnswerReading {
    std::string platformCode;
    bool payloadUnreadable = false;
};
bool UnwrapAnswer(const std::string& answer, Json& oRtnData, std::string& sErrMsg, std::string& sRecord,
                  std::chrono::steady_clock::time_point started, AnswerReading* reading = nullptr);

// Whether the calling thread's last call succeeded with a "Data" text that
// could not be read (malformed, or nested deeper than 512 levels). The call
// still returns true with no object, as documented; a program that shows
// the payload uses this to tell an unreadable answer from an empty one.
bool LastPayloadUnreadable();

}  // namespace tallygate
