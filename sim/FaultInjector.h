#pragma once
// Faults that tests and demonstrations arm through the control path; each
// applies to the next API requests (routers and routing service) in turn.
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <tallygate/Json.h>

namespace tallysim {

struct Fault {
    enum class Kind { Delay, Status, Firewall, MessageDetail, NotJson };
    Kind kind = Kind::Delay;
    std::chrono::milliseconds delay{0};  // Delay: wait, then answer normally
    int status = 500;                    // Status: this HTTP status
    std::string detail;                  // MessageDetail: the detail text
    int count = 1;                       // how many requests it applies to
};

// A fault from its control document, e.g. {"kind":"delay","ms":1500,"count":2}.
// Throws std::invalid_argument naming what is wrong.
Fault ParseFault(const tallygate::Json& document);

// What a fault answers instead of the platform: HTTP status, content type
// and body. Delay faults answer nothing of their own.
struct FaultAnswer {
    int status;
    std::string contentType;
    std::string body;
};
std::optional<FaultAnswer> AnswerOf(const Fault& fault);

class FaultInjector {
public:
    void Arm(const Fault& fault);
    // The fault for the request being served, if any is armed.
    std::optional<Fault> TakeNext();
    void Clear();
    int Pending();

private:
    std::mutex mutex_;
    std::deque<Fault> faults_;
};

}  // namespace tallysim
