#pragma once
// One call made from the tool: what was asked, how it went, and the
// exchange on the wire that carried it.
#include <chrono>
#include <cstdint>
#include <string>

#include "WireTap.h"

namespace tallyprobe {

// Where the call came from, and so which editor its input goes back to.
enum class CallKind : int {
    kSendParas = 0,  // the query-string editor's 发送
    kQuery = 1,      // the SQL editor's 发送查询
    kSdkInfo = 2,    // SDK信息
    kServerUrl = 3,  // the routing probe's 发送
};

struct CallRecord {
    std::int64_t id = 0;  // the history's number, once kept there
    std::chrono::system_clock::time_point at;
    CallKind kind = CallKind::kSendParas;
    int channel = 0;     // the working settings' Channel at the time
    std::string action;  // the custdata's Data.Action as sent
    std::string input;   // the editor's text that was sent
    bool ok = false;
    std::int64_t ms = 0;
    std::string error;
    // False when the call ended before the transport took a request; a
    // request that could not connect has a record with an empty head.
    bool reachedWire = false;
    tallygate::WireExchange wire;
    // The kept part is shorter than the one sent or received.
    bool inputCut = false;
    bool requestCut = false;  // the request's body
    bool answerCut = false;   // the answer's body
};

}  // namespace tallyprobe
