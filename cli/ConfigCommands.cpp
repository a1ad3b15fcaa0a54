// config show / get / set: the connection settings in the user's store.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include <tallygate/Error.h>

#include "CData.h"
#include "Commands.h"
#include "Output.h"
#include "RoutingService.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TextHelpers.h"
#include "ThreadContext.h"

namespace tallygate::cli {

namespace {

using Field = std::variant<std::string CData::*, bool CData::*, ChannelType CData::*>;

struct StoredKey {
    std::string_view name;
    Field field;
    bool secret = false;
};

// The stored connection settings, in the order the store keeps them.
const std::array<StoredKey, 12> kStoredKeys{{
    {"Channel", &CData::Channel},
    {"DBServerIP", &CData::DBServerIP},
    {"AccountDB", &CData::AccountDB},
    {"APISvrIP", &CData::APISvrIP},
    {"APISvrPort", &CData::APISvrPort},
    {"async", &CData::async},
    {"eid", &CData::eid},
    {"client_id", &CData::client_id},
    {"client_secret", &CData::client_secret, true},
    {"auth_token", &CData::auth_token, true},
    {"isencrypt", &CData::isencrypt},
    {"Encode", &CData::Encode},
}};

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// clang 14 does not deduce the handlers of an aggregate on its own.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The stored key the name means, letter case ignored; null for the routing
// service's address.
const StoredKey* FindKey(const std::string& name) {
    const auto found = std::find_if(kStoredKeys.begin(), kStoredKeys.end(),
                                    [&name](const StoredKey& key) { return SameKey(key.name, name); });
    if (found != kStoredKeys.end()) return &*found;
    if (SameKey(kRoutingServiceKey, name)) return nullptr;
    throw UsageError("unknown setting \"" + name + "\"; see 'tallygate config --help'");
}

// As the store writes it: switches as True or False, the channel as a number.
std::string FieldText(const CData& settings, const StoredKey& key) {
    return std::visit(Overloaded{
                          [&settings](std::string CData::*member) { return settings.*member; },
                          [&settings](bool CData::*member) { return std::string(settings.*member ? "True" : "False"); },
                          [&settings](ChannelType CData::*member) { return std::to_string(settings.*member); },
                      },
                      key.field);
}

std::string ShownText(const CData& settings, const StoredKey& key) {
    const std::string text = FieldText(settings, key);
    return key.secret ? MaskText(text) : text;
}

bool SwitchValue(const StoredKey& key, const std::string& value) {
    if (SameKey(value, "True") || value == "1") return true;
    if (SameKey(value, "False") || value == "0") return false;
    throw UsageError(std::string(key.name) + " takes True or False (or 1 or 0), not \"" + value + "\"");
}

// The dialog offers only the local-network and the wide-area channel.
ChannelType ChannelValue(const std::string& value) {
    if (value == "1") return eLAN;
    if (value == "2") return eWAN;
    throw UsageError("Channel takes 1 (local network) or 2 (wide area), not \"" + value + "\"");
}

void SetField(CData& settings, const StoredKey& key, const std::string& value) {
    std::visit(Overloaded{
                   [&](std::string CData::*member) { settings.*member = value; },
                   [&](bool CData::*member) { settings.*member = SwitchValue(key, value); },
                   [&](ChannelType CData::*member) { settings.*member = ChannelValue(value); },
               },
               key.field);
}

// The desktop tool's hidden-page password lives in the tool's own section;
// it can be set, never shown.
constexpr std::string_view kProbePasswordName = "Tallyprobe.HiddenPagePassword";
constexpr std::string_view kProbeSection = "Tallyprobe";
constexpr std::string_view kProbePasswordKey = "HiddenPagePassword";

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

// "-" stands for the first line of standard input; at a terminal it is
// asked for by the key's name and what is typed is not echoed.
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
    return line;
}

void SetProbePassword(const std::string& value) {
    // An empty password would open the page to anyone.
    if (value.empty()) throw UsageError(std::string(kProbePasswordName) + " cannot be empty");
    SettingsStore::ForThisThread().Write(kStoreApp, kProbeSection, kProbePasswordKey, value);
}

// A stored channel that is no number stops the loader; setting the channel
// is the way out, so that one key is written first and the load retried.
void LoadForChange(const StoredKey& key, const std::string& value) {
    try {
        LoadSettings();
    } catch (const Error&) {
        if (key.name != "Channel") throw;
        WriteSetting(key.name, std::to_string(ChannelValue(value)));
        LoadSettings();
    }
}

// Saved settings, store and working settings change together, as when
// the channel dialog is confirmed.
void ChangeStoredKey(const StoredKey& key, const std::string& value) {
    LoadForChange(key, value);
    CData& saved = SavedSettings();
    SetField(saved, key, value);
    SaveSettings();
    WorkingSettings().Paste(saved.Clone());
}

}  // namespace

void RunConfigShow(const Invocation& invocation) {
    EnsureStarted();
    Json settings = Json::object();
    for (const StoredKey& key : kStoredKeys) settings[std::string(key.name)] = ShownText(SavedSettings(), key);
    settings[std::string(kRoutingServiceKey)] = RoutingServiceHost();
    PrintAnswer(settings, invocation.options.json, invocation.out);
}

void RunConfigGet(const Invocation& invocation) {
    const StoredKey* key = FindKey(invocation.args.front());
    EnsureStarted();
    const std::string text = key ? ShownText(SavedSettings(), *key) : RoutingServiceHost();
    PrintAnswer(Json(text), invocation.options.json, invocation.out);
}

void RunConfigSet(const Invocation& invocation) {
    if (SameKey(invocation.args.front(), kProbePasswordName)) return SetProbePassword(ValueArgument(invocation));
    const StoredKey* key = FindKey(invocation.args.front());
    const std::string value = ValueArgument(invocation);
    if (key) {
        ChangeStoredKey(*key, value);
    } else {
        WriteSetting(kRoutingServiceKey, value);
    }
}

}  // namespace tallygate::cli
