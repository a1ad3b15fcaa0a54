#include "frmConnect.h"

namespace tallygate {

frmConnect::frmConnect(QWidget* owner) : QDialog(owner) { setObjectName("frmConnect"); }

}  // namespace tallygate
