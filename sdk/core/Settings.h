#pragma once
// The library's section of the per-user settings store, and the loader and
// saver of the connection settings.
#include <functional>
#include <string>
#include <string_view>

namespace tallygate {

inline constexpr std::string_view kStoreApp = "OrvatelQor";
inline constexpr std::string_view kStoreSection = "Tallygate";

// The stored value of the key, or the default when the key is absent.
std::string ReadSetting(std::string_view key, std::string_view fallback = {});
void WriteSetting(std::string_view key, std::string_view value);

// Fills the thread's saved settings from the store and makes the working
// settings a copy of them. A stored "Channel" that is not a number is an
// error; the working settings are then left as they were.
void LoadSettings();

// Puts the stored call policy (Timeout, Retries, FailFastOnHttpError) in
// force on the calling thread; read gives a key's stored text or fallback.
// A stored value the policy cannot take is an error, as a bad channel is.
void LoadCallPolicy(const std::function<std::string(std::string_view key, std::string_view fallback)>& read);

// Writes the thread's saved settings to the store.
void SaveSettings();

// How stored switches read: "True" in any letter case, or a number other than 0.
bool SwitchFromText(std::string_view text);

}  // namespace tallygate
