#include "BuiltQuery.h"

#include <tallygate/CSync.h>

#include "ThreadContext.h"
#include "WebApi.h"
#include "WireForm.h"

namespace tallyprobe {

void BuiltQuery::Put(std::string query, bool used) {
    query_ = std::move(query);
    used_ = used;
}

void BuiltQuery::Sent(const std::string& text) {
    if (query_ == text) used_ = true;
}

std::optional<std::string> BuiltQuery::SignedAgain(tallygate::CSync& sync, const std::string& text) const {
    if (query_ != text || !used_ || tallygate::WorkingSettings().Channel != tallygate::eWAN) return std::nullopt;
    // The builder takes the custdata as text and encodes it as the settings
    // say, so it is handed over decoded, whichever way it went out before.
    sync.ResetParas();
    return sync.UrlParas()->GetParas(tallygate::DecodeJsonValue(CustDataValue(text)));
}

}  // namespace tallyprobe
