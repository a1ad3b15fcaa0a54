#include "ScratchStore.h"

#include <cstdlib>

namespace tallygate::test {

ScratchStore::ScratchStore() { ::setenv("TALLYGATE_STORE", path().c_str(), 1); }

}  // namespace tallygate::test
