#pragma once
#include <tallygate/Export.h>
#include <string>

namespace tallygate {

// What kind of failure ended a call. A script retries Transport and Timeout
// later; the others need a change of input or settings first.
enum class ErrorKind {
    None,        // the call succeeded (or none was made yet on this thread)
    Transport,   // no connection, unknown host, reset, an answer cut short, TLS
    Timeout,     // no complete answer within the Timeout setting
    HttpStatus,  // an answer with an HTTP status other than 200 (FailFastOnHttpError)
    Platform,    // the platform answered and refused, or answered what cannot be read
    Usage,       // the settings or the arguments of the call cannot work
};

// The account of the thread's last call beside its true/false and its text.
struct TALLYGATE_API CallError {
    ErrorKind kind = ErrorKind::None;
    // The answer's HTTP status when one arrived, else 0.
    long httpStatus = 0;
    // The platform's status as it wrote it ("code" or "Result"), when it refused.
    std::string code;
    // The error text the call returned.
    std::string text;
};

// "transport", "timeout", "http-status", "platform", "usage" or "none".
TALLYGATE_API const char* KindName(ErrorKind kind);

}  // namespace tallygate
