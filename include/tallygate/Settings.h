#pragma once
// The settings without a screen: what the per-user store keeps for every
// program of the user, and the calling thread's working copy that every
// call of that thread reads. Values are texts in the store's own form
// (switches "True"/"False", the channel and numbers in decimals).
#include <tallygate/Export.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tallygate/Error.h>

namespace tallygate {

namespace keys {
inline constexpr std::string_view Channel = "Channel";  // 0, 1 local network, 2 wide area
inline constexpr std::string_view DBServerIP = "DBServerIP";
inline constexpr std::string_view AccountDB = "AccountDB";
inline constexpr std::string_view APISvrIP = "APISvrIP";
inline constexpr std::string_view APISvrPort = "APISvrPort";  // 1 to 65535
inline constexpr std::string_view async = "async";
inline constexpr std::string_view eid = "eid";
inline constexpr std::string_view client_id = "client_id";
inline constexpr std::string_view client_secret = "client_secret";
inline constexpr std::string_view auth_token = "auth_token";
inline constexpr std::string_view isencrypt = "isencrypt";
inline constexpr std::string_view Encode = "Encode";
inline constexpr std::string_view RoutingServiceUrl = "RoutingServiceUrl";  // http(s)://host[:port]
// The call policy: seconds a request waits for its answer (default 30),
// times a read is tried again after a failure of the network or a timeout
// (0 to 10, default 0), and whether an HTTP status other than 200 ends a
// call at once instead of waiting for the time limit (default False).
inline constexpr std::string_view Timeout = "Timeout";
inline constexpr std::string_view Retries = "Retries";
inline constexpr std::string_view FailFastOnHttpError = "FailFastOnHttpError";
// Working settings only: never stored.
inline constexpr std::string_view netid = "netid";
inline constexpr std::string_view SSHServerIP = "SSHServerIP";
inline constexpr std::string_view NoValNoField = "NoValNoField";
inline constexpr std::string_view ForGetEg = "ForGetEg";
inline constexpr std::string_view PostAndReturn = "PostAndReturn";
inline constexpr std::string_view PostDesc = "PostDesc";
}  // namespace keys

// A setting that is unknown or whose value it cannot take; nothing was
// changed. The text names every such key and what it takes.
class TALLYGATE_API SettingsError : public Error {
public:
    using Error::Error;
};

using SettingValues = std::vector<std::pair<std::string, std::string>>;

// What the library knows of one setting.
struct TALLYGATE_API SettingInfo {
    std::string_view name;
    std::string_view takes;         // what the value may be, in words
    std::string_view defaultValue;  // what a store without it reads as
    bool saved;                     // kept in the store
    bool working;                   // part of the working settings
    bool secret;                    // masked wherever it is shown
};

// Every setting, saved ones first in the store's order.
TALLYGATE_API const std::vector<SettingInfo>& KnownSettings();

// The value in the store's form, or SettingsError naming the key and what
// it takes (or, for an unknown key, every known one).
TALLYGATE_API std::string CheckSetting(std::string_view key, std::string_view value);

// The stored value, or the default when the store has none.
TALLYGATE_API std::string ReadSavedSetting(std::string_view key);
// Every saved setting with its stored (or default) value.
TALLYGATE_API SettingValues ReadSavedSettings();
// Checks every pair, then writes them all in one transaction: nothing is
// stored when any of them is invalid. The calling thread's saved and
// working settings are then loaded again from the store.
TALLYGATE_API void WriteSavedSettings(const SettingValues& values);

// The calling thread's working settings (loaded from the store the first
// time the thread uses the library); other threads and the store are not
// touched.
TALLYGATE_API std::string ReadWorkingSetting(std::string_view key);
TALLYGATE_API void WriteWorkingSetting(std::string_view key, std::string_view value);

}  // namespace tallygate
