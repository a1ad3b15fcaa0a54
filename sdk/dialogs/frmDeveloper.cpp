/*
 * Builds the developer card from three rows of caption, box name and property key, with only the
 * secret's row flagged true.
 */
#include "frmDeveloper.h"

namespace tallygate {

frmDeveloper::frmDeveloper()
    : Card("frmDeveloper", "开发者卡片",
           {
               {"开发者名称：", "txtFName", "FName", false},
               {"开发者应用ID：", "txtclient_id", "client_id", false},
               {"开发者应用Secret：", "txtclient_secret", "client_secret", true},
           }) {}

}  // namespace tallygate
