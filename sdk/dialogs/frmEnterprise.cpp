/*
 * Builds the enterprise card; the row order fixes the indexes that FName, eid and auth_token read,
 * and only the token's row is flagged true.
 */
#include "frmEnterprise.h"

namespace tallygate {

frmEnterprise::frmEnterprise()
    : Card("frmEnterprise", "企业卡片",
           {
               {"企业名称：", "txtFName", "FName", false},
               {"企业ID：", "txteid", "eid", false},
               {"访问口令：", "txtauth_token", "auth_token", true},
           }) {}

}  // namespace tallygate
