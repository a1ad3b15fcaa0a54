#pragma once
#include <functional>

namespace tallygate {

// While a request waits for its answer, the calling thread's event pump runs
// between short waits, so the host's user interface (and further library
// calls of the same thread) keep going. A Qt host installs one that calls
// QCoreApplication::processEvents(); a thread without one simply waits.
void SetEventPump(std::function<void()> pump);

}  // namespace tallygate
