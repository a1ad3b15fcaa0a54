#pragma once
// Everything the library keeps per thread: the two settings records, the
// event pump, and the HTTP session whose connections are reused.
#include <chrono>
#include <functional>
#include <memory>

#include "CData.h"
#include "WireTap.h"

namespace tallygate {

class HttpSession;

struct ThreadContext {
    ThreadContext();
    ~ThreadContext();

    CData saved;
    CData working;
    bool started = false;
    std::function<void()> eventPump;
    WireListener wireListener;
    std::chrono::milliseconds requestLimit{30000};
    // The last call's answer had a "Data" text that could not be read.
    bool payloadUnreadable = false;
    std::unique_ptr<HttpSession> http;
};

ThreadContext& Context();
CData& SavedSettings();
CData& WorkingSettings();

// Runs the settings loader the first time a thread creates a library object.
// A failed load is raised to that caller and retried by the next object.
void EnsureStarted();

// Lets tests shorten the 30-second answer limit of the calling thread.
void SetRequestLimitForTesting(std::chrono::milliseconds limit);

}  // namespace tallygate
