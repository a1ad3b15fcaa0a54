/*
 * Turns control documents into Faults, queues them first in, first out under one mutex, and hands
 * them out one request at a time. AnswerOf maps a fault to the HTTP answer sent in place of the
 * platform's. A queued fault serves count requests before the next one starts.
 */
#include "FaultInjector.h"

#include <array>
#include <utility>

namespace tallysim {

namespace {

using tallygate::Json;

constexpr std::array<std::pair<const char*, Fault::Kind>, 5> kKinds{{
    {"delay", Fault::Kind::Delay},
    {"status", Fault::Kind::Status},
    {"firewall", Fault::Kind::Firewall},
    {"messagedetail", Fault::Kind::MessageDetail},
    {"notjson", Fault::Kind::NotJson},
}};

Fault::Kind KindOf(const Json& document) {
    const auto kind = document.find("kind");
    if (kind != document.end() && kind->is_string()) {
        for (const auto& [name, value] : kKinds) {
            // The match is exact and case-sensitive, so "Delay" is rejected.
            if (*kind == name) return value;
        }
    }
    throw std::invalid_argument(
        "\"kind\" must be one of \"delay\", \"status\", \"firewall\", \"messagedetail\", \"notjson\"");
}

int IntegerMember(const Json& document, const char* key, int fallback, int lo, int hi) {
    const auto member = document.find(key);
    if (member == document.end()) return fallback;
    // is_number_integer rejects 1.5 and "10"; bounds are inclusive, so "ms":120000 passes and
    // 120001 throws.
    if (!member->is_number_integer() || *member < lo || *member > hi) {
        throw std::invalid_argument("\"" + std::string(key) + "\" must be a whole number from " + std::to_string(lo) +
                                    " to " + std::to_string(hi));
    }
    return member->get<int>();
}

std::string TextMember(const Json& document, const char* key, const char* fallback) {
    const auto member = document.find(key);
    if (member == document.end()) return fallback;
    if (!member->is_string()) throw std::invalid_argument("\"" + std::string(key) + "\" must be a text");
    return member->get<std::string>();
}

// Carries the marker the client recognises as a firewall's block page, in
// upper case as such appliances write it.
constexpr const char* kFirewallPage =
    "<html><head><title>Access denied</title></head><body><h1>Request blocked</h1>"
    "<p>FW-1 AT FW-NODE: the connection was refused by the firewall policy.</p></body></html>";

}  // namespace

Fault ParseFault(const Json& document) {
    if (!document.is_object()) throw std::invalid_argument("the fault must be a JSON object");
    Fault fault;
    fault.kind = KindOf(document);
    // Every member is checked whatever the kind, so a bad "status" also fails a delay fault.
    fault.delay = std::chrono::milliseconds(IntegerMember(document, "ms", 1000, 0, 120000));
    fault.status = IntegerMember(document, "status", 500, 100, 599);
    fault.detail = TextMember(document, "detail", "simulated platform error");
    fault.count = IntegerMember(document, "count", 1, 1, 1000000);
    return fault;
}

std::optional<FaultAnswer> AnswerOf(const Fault& fault) {
    switch (fault.kind) {
        case Fault::Kind::Delay: return std::nullopt;
        case Fault::Kind::Status:
            // The configured status is used as is, e.g. 503 gives the body "simulated HTTP status
            // 503".
            return FaultAnswer{fault.status, "text/plain", "simulated HTTP status " + std::to_string(fault.status)};
        case Fault::Kind::Firewall: return FaultAnswer{200, "text/html", kFirewallPage};
        case Fault::Kind::MessageDetail:
            // "DataJson" here holds an object with "MessageDetail", not the JSON text that
            // AnswerText puts there.
            return FaultAnswer{200, "application/json", Json{{"DataJson", {{"MessageDetail", fault.detail}}}}.dump()};
        case Fault::Kind::NotJson: return FaultAnswer{200, "text/plain", "simulated answer that is not JSON"};
    }
    return std::nullopt;
}

void FaultInjector::Arm(const Fault& fault) {
    const std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

std::optional<Fault> FaultInjector::TakeNext() {
    const std::lock_guard lock(mutex_);
    if (faults_.empty()) return std::nullopt;
    // The copy is taken before the decrement, so it shows the count as it stood. For count 2, the
    // first call returns count 2 and the second returns count 1, then pops the fault.
    Fault fault = faults_.front();
    if (--faults_.front().count == 0) faults_.pop_front();
    return fault;
}

void FaultInjector::Clear() {
    const std::lock_guard lock(mutex_);
    faults_.clear();
}

int FaultInjector::Pending() {
    const std::lock_guard lock(mutex_);
    int pending = 0;
    // Sums what is left of every queued fault, e.g. counts 3 and 1 give 4.
    for (const Fault& fault : faults_) pending += fault.count;
    return pending;
}

}  // namespace tallysim
