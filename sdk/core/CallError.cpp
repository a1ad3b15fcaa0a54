/*
 * Maps each ErrorKind to the short lowercase name used in messages, with "none" for a value that
 * names no kind.
 */
#include <tallygate/CallError.h>

namespace tallygate {

const char* KindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::None: return "none";
        case ErrorKind::Transport: return "transport";
        case ErrorKind::Timeout: return "timeout";
        case ErrorKind::HttpStatus: return "http-status";
        case ErrorKind::Platform: return "platform";
        case ErrorKind::Usage: return "usage";
    }
    return "none";
}

}  // namespace tallygate
