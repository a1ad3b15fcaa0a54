#pragma once
#include <string>

namespace tallygate {

// The wide-area signature: upper-case hexadecimal MD5 of the timestamp,
// client_id, client_secret, auth_token and state joined without separators.
std::string SignRequest(const std::string& timestamp, const std::string& client_id, const std::string& client_secret,
                        const std::string& auth_token, const std::string& state);

}  // namespace tallygate
