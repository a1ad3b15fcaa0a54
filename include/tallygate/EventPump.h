#pragma once
#include <tallygate/Export.h>
#include <functional>

namespace tallygate {

// While a request waits for its answer, the calling thread's event pump runs
// between short waits, so the host's user interface (and further library
// calls of the same thread) keep going. A Qt host installs one that calls
// QCoreApplication::processEvents(); a thread without one simply waits.
TALLYGATE_API void SetEventPump(std::function<void()> pump);

// The calling thread's event pump, empty when it has none, so a caller that
// installs one for a while can put the previous one back.
TALLYGATE_API std::function<void()> GetEventPump();

}  // namespace tallygate
