// config show / get / set: the saved settings in the user's store, through
// the library's settings API, which knows every key and checks every value.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <tallygate/Settings.h>

#include "Commands.h"
#include "Output.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TextHelpers.h"
#include "WebApi.h"

namespace tallygate::cli {

namespace {

// Where tallysim listens when told nothing else.
constexpr std::string_view kSimDefaultPort = "10001";

// The desktop tool's hidden-page password lives in the tool's own section;
// it can be set, never shown.
constexpr std::string_view kProbePasswordName = "Tallyprobe.HiddenPagePassword";
constexpr std::string_view kProbeSection = "Tallyprobe";
constexpr std::string_view kProbePasswordKey = "HiddenPagePassword";

bool SameKey(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// Keeps what is typed at a terminal off the screen while it lives.
class EchoOff {
public:
    EchoOff() : active_(::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool Active() const { return active_; }

private:
    termios saved_{};
    bool active_ = false;
};

const SettingInfo& SavedInfo(const std::string& key) {
    const auto found = std::find_if(KnownSettings().begin(), KnownSettings().end(), [&key](const SettingInfo& info) {
        return info.saved && SameKey(info.name, key);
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

// "-" stands for the first line of standard input; at a terminal it is
// asked for by the key's name and what is typed is not echoed. An input
// that is empty, closed or unreadable gives no value rather than an empty
// one unless --allow-empty says so: storing "" by accident would silently
// wipe a secret.
std::string ValueArgument(const Invocation& invocation) {
    const std::string& value = invocation.args[1];
    if (value != "-") return value;
    std::string line;
    {
        const EchoOff quiet;
        if (quiet.Active()) invocation.err << invocation.args[0] << ": " << std::flush;
        std::getline(invocation.in, line);
        // The Enter that ended the line was not echoed either.
        if (quiet.Active()) invocation.err << '\n';
    }
    if (line.ends_with('\r')) line.pop_back();
    if (line.empty() && !invocation.options.allowEmpty) {
        throw UsageError("no value for " + invocation.args[0] +
                         " on standard input (it is empty, closed or starts with an empty line); nothing was stored"
                         " (--allow-empty stores an empty value)");
    }
    return line;
}

void SetProbePassword(const std::string& value) {
    // An empty password would open the page to anyone.
    if (value.empty()) throw UsageError(std::string(kProbePasswordName) + " cannot be empty");
    SettingsStore::ForThisThread().Write(kStoreApp, kProbeSection, kProbePasswordKey, value);
}

}  // namespace

std::vector<std::string> ConfigKeys(bool forSet) {
    std::vector<std::string> keys;
    for (const SettingInfo& info : KnownSettings()) {
        if (info.saved) keys.emplace_back(info.name);
    }
    if (forSet) keys.emplace_back(kProbePasswordName);
    return keys;
}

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
    if (SameKey(invocation.args.front(), kProbePasswordName)) return SetProbePassword(ValueArgument(invocation));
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

// The local-network channel to tallysim on this machine, the routing
// service it also serves (for a later switch to the wide-area channel), and
// the first account set the simulator itself lists, so one started with its
// own configuration is reached as well as the demo one. Nothing is stored
// unless the simulator answered; then everything in one transaction.
void RunConfigUseSim(const Invocation& invocation) {
    const std::string port(invocation.args.empty() ? kSimDefaultPort : std::string_view(invocation.args.front()));
    SettingValues values{{std::string(keys::Channel), "1"},
                         {std::string(keys::APISvrIP), "127.0.0.1"},
                         {std::string(keys::APISvrPort), port}};
    try {
        for (const auto& [key, value] : values) WriteWorkingSetting(key, value);
    } catch (const SettingsError& e) {
        throw UsageError(e.what());
    }
    CSync sync;
    Json sets;
    std::string error;
    if (!sync.GetAcctList(&sets, &error)) FailCall(error, "is tallysim running? start it with: tallysim --port " + port);
    const auto named = std::find_if(sets.begin(), sets.end(),
                                    [](const Json& set) { return !MemberText(set, "FDBName").empty(); });
    if (named == sets.end()) throw Failure("the simulator on port " + port + " lists no account set");
    values.emplace_back(keys::RoutingServiceUrl, "http://127.0.0.1:" + port);
    values.emplace_back(keys::AccountDB, MemberText(*named, "FDBName"));
    WriteSavedSettings(values);
    Json written = Json::object();
    for (const auto& [key, value] : values) written[key] = value;
    PrintAnswer(written, invocation.options.json, invocation.out);
}

}  // namespace tallygate::cli
