/*
 * Admits signed requests against the registered configuration. Admit reads the five required
 * fields, looks up the enterprise and its client, checks the timestamp against the server clock
 * and compares the signature. Only then does it record the client's state, so a request with a
 * wrong signature never uses up a state. All callers share one map of seen states, guarded by
 * mutex_; each new record first prunes entries older than kStateMemory, and Reset empties the map.
 */
#include "RequestGuard.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iomanip>
#include <sstream>

#include <TextHelpers.h>
#include <WebApi.h>

namespace tallysim {

namespace {

// A timestamp may lie up to one window ahead of the clock, so a state must
// be remembered for two windows to catch every replay the window admits.
constexpr auto kStateMemory = 2 * RequestGuard::kWindow;

// Works on a copy; each char goes through unsigned char because std::toupper is undefined for
// negative values other than EOF.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

// The digest is upper-cased and Admit compares it byte for byte, so an access_token in lower-case
// hex is refused.
std::string Signature(std::string_view timestamp, const ClientInfo& client, std::string_view state) {
    std::string text(timestamp);
    text += client.client_id + client.client_secret + client.auth_token;
    text += state;
    return Upper(tallygate::Md5Hex(text));
}

std::optional<std::chrono::system_clock::time_point> ParseTimestamp(std::string_view text) {
    std::tm local{};
    std::istringstream in{std::string(text)};
    in >> std::get_time(&local, "%Y-%m-%d %H:%M:%S");
    if (in.fail()) return std::nullopt;
    // -1 lets mktime decide whether daylight saving applies at that local time, instead of
    // assuming it does not.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == -1) return std::nullopt;
    const auto when = std::chrono::system_clock::from_time_t(seconds);
    // Writing it back rejects what mktime silently normalises (Feb 30th,
    // one-digit fields, trailing text).
    if (tallygate::FormatTimestamp(when) != text) return std::nullopt;
    return when;
}

const std::string& RequiredField(const FormFields& fields, std::string_view name) {
    const auto it = fields.find(name);
    if (it == fields.end()) throw Refusal(400, "missing parameter \"" + std::string(name) + "\"");
    return it->second;
}

const EnterpriseInfo& RequestGuard::Admit(const FormFields& fields, Clock::time_point now) {
    const std::string& eid = RequiredField(fields, "eid");
    const std::string& clientId = RequiredField(fields, "client_id");
    const std::string& timestamp = RequiredField(fields, "timestamp");
    const std::string& state = RequiredField(fields, "state");
    const std::string& signature = RequiredField(fields, "access_token");

    const EnterpriseInfo* enterprise = config_.FindEnterprise(eid);
    if (!enterprise) throw Refusal(401, "unknown enterprise (eid) \"" + eid + "\"");
    const ClientInfo* client = enterprise->FindClient(clientId);
    if (!client) throw Refusal(401, "client_id \"" + clientId + "\" is not registered for enterprise \"" + eid + "\"");
    CheckTimestamp(timestamp, now);
    if (state.empty()) throw Refusal(400, "parameter \"state\" is empty");
    if (signature != Signature(timestamp, *client, state)) {
        throw Refusal(401, "signature (access_token) does not match the registered client_secret and auth_token");
    }
    // The newline keeps one client's state apart from another's, so the same state sent by two
    // clients makes two keys.
    RememberState(clientId + '\n' + state, now);
    return *enterprise;
}

void RequestGuard::CheckTimestamp(std::string_view timestamp, Clock::time_point now) const {
    const auto when = ParseTimestamp(timestamp);
    if (!when) throw Refusal(400, "timestamp \"" + std::string(timestamp) + "\" is not of the form yyyy-MM-dd hh:mm:ss");
    // Both ends are inclusive: with the server at 12:00:00, timestamps from 11:55:00 to 12:05:00
    // pass.
    if (*when < now - kWindow || *when > now + kWindow) {
        throw Refusal(403, "timestamp \"" + std::string(timestamp) + "\" is more than 5 minutes away from the server time " +
                               tallygate::FormatTimestamp(now) + " (replay refused)");
    }
}

void RequestGuard::RememberState(const std::string& key, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    // Entries hold the server time of admission and the comparison is strict, so a state admitted
    // at 12:00:00 is still remembered at 12:10:00 and forgotten only after that.
    std::erase_if(seenStates_, [&](const auto& entry) { return entry.second < now - kStateMemory; });
    if (!seenStates_.emplace(key, now).second) {
        throw Refusal(403, "state \"" + key.substr(key.find('\n') + 1) + "\" was already used (replay refused)");
    }
}

void RequestGuard::Reset() {
    const std::lock_guard lock(mutex_);
    seenStates_.clear();
}

}  // namespace tallysim
