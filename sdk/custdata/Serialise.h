#pragma once
// The switches and the presence rule that every custdata class serialises by.
// The switches are read from the calling thread's working settings at each
// test, so a change made between two members shows at once.
#include <string_view>

#include <tallygate/Json.h>

namespace tallygate::custdata {

bool NoValNoField();
bool ForGetEg();

// A text is empty when it has no characters, an object or array when it has
// no member or element.
bool IsEmptyMember(const Json& value);

// Appends the member unless it is empty while NoValNoField is on.
void AddUnderPresenceRule(Json& object, std::string_view key, Json value);

}  // namespace tallygate::custdata
