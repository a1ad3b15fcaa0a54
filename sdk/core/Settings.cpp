/*
 * Moves the connection settings between the thread's settings store and its saved and working
 * copies. LoadSettings reads each stored key into the saved copy, loads the call policy, and then
 * pastes a clone of the saved copy into the working one. SaveSettings writes the saved copy back
 * in one batch. Switches are written as True or False and read back leniently.
 */
#include "Settings.h"

#include <cmath>
#include <limits>
#include <optional>

#include <tallygate/Error.h>

#include "SettingsStore.h"
#include "TextHelpers.h"
#include "ThreadContext.h"

namespace tallygate {

namespace {

// A stored channel may be any decimal WholeDecimal accepts, rounded to the nearest integer, so
// "2.6" gives 3. Anything unreadable or outside the int32 range raises Error.
ChannelType ChannelFromText(const std::string& text) {
    const std::optional<double> number = WholeDecimal(text);
    const double rounded = number ? std::nearbyint(*number) : 0;
    if (!number || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max()) {
        throw Error("the stored setting \"Channel\" is not a channel number: \"" + text + "\"");
    }
    return static_cast<ChannelType>(static_cast<std::int32_t>(rounded));
}

const char* SwitchText(bool on) { return on ? "True" : "False"; }

}  // namespace

// True in any letter case, or any number other than zero, reads as on: "2" is on, while "yes" and
// "0" are off.
bool SwitchFromText(std::string_view text) {
    if (text.size() == 4 && StartsWithNoCase(text, "true")) return true;
    const std::optional<double> number = WholeDecimal(text);
    return number && *number != 0;
}

std::string ReadSetting(std::string_view key, std::string_view fallback) {
    return SettingsStore::ForThisThread().Read(kStoreApp, kStoreSection, key).value_or(std::string(fallback));
}

void WriteSetting(std::string_view key, std::string_view value) {
    SettingsStore::ForThisThread().Write(kStoreApp, kStoreSection, key, value);
}

void LoadSettings() {
    CData& saved = SavedSettings();
    saved.Clear();
    SettingsStore& store = SettingsStore::ForThisThread();
    const auto read = [&store](std::string_view key, std::string_view fallback) {
        return store.Read(kStoreApp, kStoreSection, key).value_or(std::string(fallback));
    };
    // The fallbacks match the defaults in the KnownSettings table.
    saved.Channel = ChannelFromText(read("Channel", "2"));
    saved.DBServerIP = read("DBServerIP", "127.0.0.1");
    saved.AccountDB = read("AccountDB", "");
    saved.APISvrIP = read("APISvrIP", "127.0.0.1");
    saved.APISvrPort = read("APISvrPort", "10001");
    saved.async = SwitchFromText(read("async", ""));
    saved.eid = read("eid", "");
    saved.client_id = read("client_id", "");
    saved.client_secret = read("client_secret", "");
    saved.auth_token = read("auth_token", "");
    saved.isencrypt = SwitchFromText(read("isencrypt", ""));
    saved.Encode = SwitchFromText(read("Encode", ""));
    // An invalid stored policy value throws here, after the saved copy is filled but before
    // anything is pasted into the working copy.
    LoadCallPolicy(read);
    WorkingSettings().Paste(saved.Clone());
}

// Only these twelve keys are written; the call policy and the routing service address stay as they
// are stored.
void SaveSettings() {
    const CData& saved = SavedSettings();
    // One transaction: another process never sees half of the settings,
    // and a failed save leaves the stored ones as they were.
    SettingsStore::ForThisThread().WriteBatch(kStoreApp, kStoreSection,
                               {
                                   {"Channel", std::to_string(saved.Channel)},
                                   {"DBServerIP", saved.DBServerIP},
                                   {"AccountDB", saved.AccountDB},
                                   {"APISvrIP", saved.APISvrIP},
                                   {"APISvrPort", saved.APISvrPort},
                                   {"async", SwitchText(saved.async)},
                                   {"eid", saved.eid},
                                   {"client_id", saved.client_id},
                                   {"client_secret", saved.client_secret},
                                   {"auth_token", saved.auth_token},
                                   {"isencrypt", SwitchText(saved.isencrypt)},
                                   {"Encode", SwitchText(saved.Encode)},
                               });
}

}  // namespace tallygate
