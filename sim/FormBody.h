#pragma once
// Reads the form-encoded body that the client posts. Values may or may not
// be percent-encoded (the client's "Encode" switch), so the raw custdata can
// hold "&", "=", "%" and "+": it is always the last parameter and is taken
// whole, and only the parameters before it are split.
#include <map>
#include <string>
#include <string_view>

namespace tallysim {

using FormFields = std::map<std::string, std::string, std::less<>>;

// lastName is the parameter that runs to the end of the body ("custdata",
// "CustData"), or empty when every parameter is short. Names are matched
// exactly as given.
FormFields ParseFormBody(std::string_view body, std::string_view lastName);

}  // namespace tallysim
