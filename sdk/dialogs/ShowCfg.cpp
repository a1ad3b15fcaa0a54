#include <tallygate/CSync.h>
#include <tallygate/Error.h>

namespace tallygate {

bool CSync::ShowCfg() { throw Error("ShowCfg: the channel dialog is not built yet"); }

}  // namespace tallygate
