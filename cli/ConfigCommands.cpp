// config show / get / set: the saved settings in the user's store, through
// the library's settings API, which knows every key and checks every value.
#include <algorithm>
#include <string>

#include <tallygate/Settings.h>

#include "Commands.h"
#include "Output.h"
#include "Settings.h"
#include "TextHelpers.h"

namespace tallygate::cli {

namespace {

const SettingInfo& SavedInfo(const std::string& key) {
    const auto found = std::find_if(KnownSettings().begin(), KnownSettings().end(), [&key](const SettingInfo& info) {
        return info.saved && info.name.size() == key.size() && StartsWithNoCase(info.name, key);
    });
    if (found == KnownSettings().end()) {
        try {
            ReadSavedSetting(key);  // words the refusal with the list of known keys
        } catch (const SettingsError& e) {
            throw UsageError(std::string(e.what()) + "; see 'tallygate config --help'");
        }
        throw UsageError("unknown setting \"" + key + "\"");
    }
    return *found;
}

// Secrets are masked whatever their length, the way the dialogs show them.
std::string Shown(const SettingInfo& info, const std::string& value) { return info.secret ? MaskSecret(value) : value; }

// "-" stands for the first line of standard input. An input that is empty,
// closed or unreadable gives no value rather than an empty one: storing ""
// would silently wipe a secret.
std::string ValueArgument(const Invocation& invocation) {
    const std::string& value = invocation.args[1];
    if (value != "-") return value;
    std::string line;
    std::getline(invocation.in, line);
    if (line.ends_with('\r')) line.pop_back();
    if (line.empty()) {
        throw UsageError("no value for " + invocation.args[0] +
                         " on standard input (it is empty, closed or starts with an empty line); nothing was stored");
    }
    return line;
}

}  // namespace

void RunConfigShow(const Invocation& invocation) {
    Json settings = Json::object();
    for (const auto& [key, value] : ReadSavedSettings()) settings[key] = Shown(SavedInfo(key), value);
    PrintAnswer(settings, invocation.options.json, invocation.out);
}

void RunConfigGet(const Invocation& invocation) {
    const SettingInfo& info = SavedInfo(invocation.args.front());
    PrintAnswer(Json(Shown(info, ReadSavedSetting(info.name))), invocation.options.json, invocation.out);
}

// The value is checked before anything is stored; then the saved settings,
// the store and the working settings change together, as when the channel
// dialog is confirmed (which writes every connection setting).
void RunConfigSet(const Invocation& invocation) {
    const SettingInfo& info = SavedInfo(invocation.args.front());
    const std::string value = ValueArgument(invocation);
    // The dialog offers only the local-network and the wide-area channel.
    if (info.name == keys::Channel && value != "1" && value != "2") {
        throw UsageError("Channel takes 1 (local network) or 2 (wide area), not \"" + value + "\"");
    }
    try {
        WriteSavedSettings({{std::string(info.name), value}});
    } catch (const SettingsError& e) {
        throw UsageError(e.what());
    }
    SaveSettings();
}

}  // namespace tallygate::cli
