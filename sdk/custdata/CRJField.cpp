/*
 * Constructs a field after loading the thread's settings if they are not loaded yet.
 */
#include <tallygate/CRJField.h>

#include "ThreadContext.h"

namespace tallygate {

CRJField::CRJField() { EnsureStarted(); }

}  // namespace tallygate
