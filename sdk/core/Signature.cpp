/*
 * Builds the request signature by hashing the five fields joined without separators and
 * upper-casing the hexadecimal digest.
 */
#include "Signature.h"

#include <algorithm>
#include <cctype>

#include "WebApi.h"

namespace tallygate {

std::string SignRequest(const std::string& timestamp, const std::string& client_id, const std::string& client_secret,
                        const std::string& auth_token, const std::string& state) {
    std::string digest = Md5Hex(timestamp + client_id + client_secret + auth_token + state);
    // Only the hexadecimal letters change here; toupper leaves the digits as they are.
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return digest;
}

}  // namespace tallygate
