/*
 * Builds the folder card from one row, the name, at index 0.
 */
#include "frmFolder.h"

namespace tallygate {

frmFolder::frmFolder()
    : Card("frmFolder", "文件夹",
           {
               {"名称：", "txtFName", "FName", false},
           }) {}

}  // namespace tallygate
