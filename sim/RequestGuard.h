#pragma once
// Admission of signed requests (wide-area router, routing service): the
// enterprise and client must be registered, the signature must match the
// registered secret and token, and neither an old timestamp nor a state
// seen before is accepted, so a captured request cannot be replayed.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FormBody.h"
#include "SimConfig.h"

namespace tallysim {

// A request turned away before any action runs; code is the status that
// goes into the answer envelope.
class Refusal : public std::runtime_error {
public:
    Refusal(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Upper-case hex MD5 of timestamp, client_id, client_secret, auth_token and
// state joined without separators.
std::string Signature(std::string_view timestamp, const ClientInfo& client, std::string_view state);

// The local time of a "yyyy-MM-dd hh:mm:ss" text; nothing for any other text.
std::optional<std::chrono::system_clock::time_point> ParseTimestamp(std::string_view text);

class RequestGuard {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::minutes kWindow{5};

    explicit RequestGuard(const SimConfig& config) : config_(config) {}

    // Reads "eid", "client_id", "timestamp", "state" and "access_token";
    // returns the caller's enterprise or throws Refusal.
    const EnterpriseInfo& Admit(const FormFields& fields, Clock::time_point now);
    // Forgets the states seen so far.
    void Reset();

private:
    void CheckTimestamp(std::string_view timestamp, Clock::time_point now) const;
    void RememberState(const std::string& key, Clock::time_point now);

    const SimConfig& config_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> seenStates_;
};

// The value of a parameter that must be present; throws Refusal 400.
const std::string& RequiredField(const FormFields& fields, std::string_view name);

}  // namespace tallysim
