/*
 * Keeps one context per thread and gives access to its settings records, event pump and wire
 * listener; the settings load once per thread.
 */
#include "ThreadContext.h"

#include <tallygate/EventPump.h>

#include "HttpSession.h"
#include "Settings.h"
#include "SettingsStore.h"

namespace tallygate {

ThreadContext::ThreadContext() = default;
ThreadContext::~ThreadContext() = default;

ThreadContext& Context() {
    // Each thread builds its own context on its first call, and the context ends with that thread.
    thread_local ThreadContext context;
    return context;
}

CData& SavedSettings() { return Context().saved; }
CData& WorkingSettings() { return Context().working; }

void EnsureStarted() {
    ThreadContext& context = Context();
    if (context.started) return;
    LoadSettings();
    // Set only after the load returns, so a load that throws leaves this false and the next object
    // tries again.
    context.started = true;
}

void SetRequestLimitForTesting(std::chrono::milliseconds limit) { Context().requestLimit = limit; }

void SetEventPump(std::function<void()> pump) { Context().eventPump = std::move(pump); }

std::function<void()> GetEventPump() { return Context().eventPump; }

void SetWireListener(WireListener listener) { Context().wireListener = std::move(listener); }

}  // namespace tallygate
