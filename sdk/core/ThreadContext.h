#pragma once
// Everything the library keeps per thread: the two settings records, the
// event pump, the HTTP session whose connections are reused, and the
// connection to the settings store.
#include <chrono>
#include <functional>
#include <memory>

#include <tallygate/CallError.h>

#include "CData.h"
#include "WireTap.h"

namespace tallygate {

class HttpSession;
class SettingsStore;

struct ThreadContext {
    ThreadContext();
    ~ThreadContext();

    CData saved;
    CData working;
    bool started = false;
    std::function<void()> eventPump;
    WireListener wireListener;
    // The call policy: how long a request may wait for its answer, how
    // often a read is tried again after a failure of the network, and
    // whether an answer with an HTTP status other than 200 ends the wait.
    std::chrono::milliseconds requestLimit{30000};
    int readRetries = 0;
    bool failFastOnHttpError = false;
    CallError lastError;
    // The last call's answer had a "Data" text that could not be read.
    bool payloadUnreadable = false;
    std::unique_ptr<HttpSession> http;
    std::unique_ptr<SettingsStore> store;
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
