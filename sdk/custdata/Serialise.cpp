#include "Serialise.h"

#include "ThreadContext.h"

namespace tallygate::custdata {

bool NoValNoField() { return WorkingSettings().NoValNoField; }
bool ForGetEg() { return WorkingSettings().ForGetEg; }

bool IsEmptyMember(const Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    return value.empty();
}

void AddUnderPresenceRule(Json& object, std::string_view key, Json value) {
    if (IsEmptyMember(value) && NoValNoField()) return;
    object.emplace(std::string(key), std::move(value));
}

}  // namespace tallygate::custdata
