// The settings a program may read and change without a screen: one table of
// every key, what it takes, where it lives, and the checks a value passes
// before anything is stored or used.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <variant>

#include <tallygate/Settings.h>

#include "CData.h"
#include "Overloaded.h"
#include "RoutingService.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TextHelpers.h"
#include "ThreadContext.h"

namespace tallygate {

namespace {

// The kind of value a key takes, which selects the branch of Canonical that checks and normalizes
// a value for it.
enum class Takes { Text, Switch, Channel, Port, Seconds, Retries, Url };

// Where a working value lives: a member of the connection settings, or the
// call policy (Takes says which of its three).
using Member = std::variant<std::monostate, std::string CData::*, bool CData::*, ChannelType CData::*>;

// One row of the table: the description handed out by KnownSettings, the kind of value it takes,
// and where its working value is read and written. An empty member means either the call policy in
// the thread context or no working value at all.
struct Entry {
    SettingInfo info;
    Takes takes;
    Member member;
};

// Descriptions shared by many rows; Check puts them after the word "takes" in its error text.
constexpr std::string_view kAnyText = "any text";
constexpr std::string_view kSwitch = "True or False (or 1 or 0)";

// Built once on first use, and its order is the order of KnownSettings, KnownNames and
// ReadSavedSettings. In each row the first flag marks a key the store keeps and the second a key
// the running program reads and changes. So RoutingServiceUrl is saved only, while netid through
// PostDesc live only in the working settings.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries{
        {{keys::Channel, "0, 1 (local network) or 2 (wide area)", "2", true, true, false}, Takes::Channel,
         &CData::Channel},
        {{keys::DBServerIP, kAnyText, "127.0.0.1", true, true, false}, Takes::Text, &CData::DBServerIP},
        {{keys::AccountDB, kAnyText, "", true, true, false}, Takes::Text, &CData::AccountDB},
        {{keys::APISvrIP, kAnyText, "127.0.0.1", true, true, false}, Takes::Text, &CData::APISvrIP},
        {{keys::APISvrPort, "a port number from 1 to 65535", "10001", true, true, false}, Takes::Port,
         &CData::APISvrPort},
        {{keys::async, kSwitch, "False", true, true, false}, Takes::Switch, &CData::async},
        {{keys::eid, kAnyText, "", true, true, false}, Takes::Text, &CData::eid},
        {{keys::client_id, kAnyText, "", true, true, false}, Takes::Text, &CData::client_id},
        {{keys::client_secret, kAnyText, "", true, true, true}, Takes::Text, &CData::client_secret},
        {{keys::auth_token, kAnyText, "", true, true, true}, Takes::Text, &CData::auth_token},
        {{keys::isencrypt, kSwitch, "False", true, true, false}, Takes::Switch, &CData::isencrypt},
        {{keys::Encode, kSwitch, "False", true, true, false}, Takes::Switch, &CData::Encode},
        {{keys::RoutingServiceUrl, "an http:// or https:// address", kRoutingServiceDefault, true, false, false},
         Takes::Url, {}},
        {{keys::Timeout, "seconds from 0.1 to 86400", "30", true, true, false}, Takes::Seconds, {}},
        {{keys::Retries, "a whole number from 0 to 10", "0", true, true, false}, Takes::Retries, {}},
        {{keys::FailFastOnHttpError, kSwitch, "False", true, true, false}, Takes::Switch, {}},
        {{keys::netid, kAnyText, "", false, true, false}, Takes::Text, &CData::netid},
        {{keys::SSHServerIP, kAnyText, "", false, true, false}, Takes::Text, &CData::SSHServerIP},
        {{keys::NoValNoField, kSwitch, "False", false, true, false}, Takes::Switch, &CData::NoValNoField},
        {{keys::ForGetEg, kSwitch, "False", false, true, false}, Takes::Switch, &CData::ForGetEg},
        {{keys::PostAndReturn, kAnyText, "", false, true, false}, Takes::Text, &CData::PostAndReturn},
        {{keys::PostDesc, kAnyText, "", false, true, false}, Takes::Text, &CData::PostDesc},
    };
    return entries;
}

// Case-insensitive equality: equal lengths plus a case-blind prefix test, so "channel" matches
// "Channel" but "Chan" does not.
bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// Comma-separated names for the unknown-key message, limited to the stored keys when saved is set.
std::string KnownNames(bool saved) {
    std::string names;
    for (const Entry& entry : Entries()) {
        if (saved && !entry.info.saved) continue;
        names += (names.empty() ? "" : ", ") + std::string(entry.info.name);
    }
    return names;
}

// The entry the name means, letter case ignored; saved asks for one the
// store keeps.
const Entry& Find(std::string_view name, bool saved) {
    // The first row whose name matches. With saved set, a working-only key such as netid counts as
    // unknown.
    const auto found = std::find_if(Entries().begin(), Entries().end(), [&](const Entry& entry) {
        return SameName(entry.info.name, name) && (!saved || entry.info.saved);
    });
    if (found == Entries().end()) {
        throw SettingsError("unknown setting \"" + std::string(name) + "\"; known settings: " + KnownNames(saved));
    }
    return *found;
}

// from_chars takes no leading spaces or '+', and the end check refuses trailing text. So for a
// port "080" gives 80, but " 80", "80x" and "+80" give nothing; a value too large for long fails
// to parse and is refused too.
std::optional<long> WholeNumber(std::string_view text, long low, long high) {
    long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) return std::nullopt;
    return number;
}

// Returns the form in which a value is stored and compared, or nothing when the value does not fit
// the kind.
std::optional<std::string> Canonical(Takes takes, std::string_view value) {
    switch (takes) {
        case Takes::Text: return std::string(value);
        case Takes::Switch:
            // Any letter case of True or False, or 1 or 0, becomes "True" or "False"; "yes" is
            // refused.
            if (SameName(value, "True") || value == "1") return "True";
            if (SameName(value, "False") || value == "0") return "False";
            return std::nullopt;
        case Takes::Channel:
            // Numbers come back without leading zeros: "02" becomes "2".
            if (const auto channel = WholeNumber(value, 0, 2)) return std::to_string(*channel);
            return std::nullopt;
        case Takes::Port:
            if (const auto port = WholeNumber(value, 1, 65535)) return std::to_string(*port);
            return std::nullopt;
        case Takes::Retries:
            if (const auto count = WholeNumber(value, 0, 10)) return std::to_string(*count);
            return std::nullopt;
        case Takes::Seconds: {
            const std::optional<double> seconds = WholeDecimal(value);
            // The negated range test also refuses a NaN. A value that passes is kept as typed, so
            // "1.50" stays "1.50".
            if (!seconds || !(*seconds >= 0.1 && *seconds <= 86400)) return std::nullopt;
            return std::string(value);
        }
        case Takes::Url:
            if ((StartsWithNoCase(value, "http://") && value.size() > 7) ||
                (StartsWithNoCase(value, "https://") && value.size() > 8)) {
                return std::string(value);
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// Gives the canonical value or throws SettingsError naming the key, its description and the
// rejected text; a Retries value of "11" fails with "a whole number from 0 to 10".
std::string Check(const Entry& entry, std::string_view value) {
    std::optional<std::string> canonical = Canonical(entry.takes, value);
    if (!canonical) {
        throw SettingsError(std::string(entry.info.name) + " takes " + std::string(entry.info.takes) + ", not \"" +
                            std::string(value) + "\"");
    }
    return std::move(*canonical);
}

// Writes a millisecond limit back as seconds with no trailing zeros. 30000 gives "30". 1500 gives
// "1" + "." + "500" (adding 1000 keeps the leading zeros of the remainder) and then "1.5". 1050
// gives "1.050" and then "1.05".
std::string SecondsText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000);
    std::string text = std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
    while (text.ends_with('0')) text.pop_back();
    return text;
}

// The working keys with no CData member are read from the thread context by name, and every name
// other than Timeout and Retries reads the fail-fast switch. RoutingServiceUrl has no member
// either, but it is not a working setting, so ReadWorkingSetting refuses it before it gets here.
std::string PolicyValue(const ThreadContext& context, std::string_view name) {
    if (name == keys::Timeout) return SecondsText(context.requestLimit);
    if (name == keys::Retries) return std::to_string(context.readRetries);
    return context.failFastOnHttpError ? "True" : "False";
}

// Takes a value that already passed Check, so the WholeDecimal result is present and stoi sees
// only digits. A timeout of "1.5" becomes llround(1500.0) = 1500 ms, and "0.1" becomes 100 ms.
void SetPolicy(ThreadContext& context, std::string_view name, const std::string& canonical) {
    if (name == keys::Timeout) {
        context.requestLimit = std::chrono::milliseconds(std::llround(*WholeDecimal(canonical) * 1000));
    } else if (name == keys::Retries) {
        context.readRetries = std::stoi(canonical);
    } else {
        context.failFastOnHttpError = canonical == "True";
    }
}

}  // namespace

// A copy of every row's description, built once in table order.
const std::vector<SettingInfo>& KnownSettings() {
    static const std::vector<SettingInfo> infos = [] {
        std::vector<SettingInfo> list;
        for (const Entry& entry : Entries()) list.push_back(entry.info);
        return list;
    }();
    return infos;
}

// Checks a value against any known key, saved or working, and returns its canonical form without
// storing it.
std::string CheckSetting(std::string_view key, std::string_view value) { return Check(Find(key, false), value); }

// Reads under the table's spelling of the key, so letter case in the caller's key does not matter.
// The stored text comes back unchecked, or the row's default when the key is absent.
std::string ReadSavedSetting(std::string_view key) {
    const Entry& entry = Find(key, true);
    return ReadSetting(entry.info.name, entry.info.defaultValue);
}

// Every saved key in table order, each with its stored text or its default.
SettingValues ReadSavedSettings() {
    SettingValues values;
    for (const Entry& entry : Entries()) {
        if (entry.info.saved) values.emplace_back(entry.info.name, ReadSetting(entry.info.name, entry.info.defaultValue));
    }
    return values;
}

// All or nothing: every pair is checked first and the complaints are joined with "; ", so one bad
// value leaves the store untouched. The checked values go in one batch under the table's spelling.
// LoadSettings then rereads the store, so the saved copy, the call policy and the working copy
// follow it.
void WriteSavedSettings(const SettingValues& values) {
    SettingsStore::KeyValues checked;
    std::string problems;
    for (const auto& [key, value] : values) {
        try {
            const Entry& entry = Find(key, true);
            checked.emplace_back(entry.info.name, Check(entry, value));
        } catch (const SettingsError& e) {
            problems += (problems.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    if (!problems.empty()) throw SettingsError(problems);
    SettingsStore::ForThisThread().WriteBatch(kStoreApp, kStoreSection, checked);
    LoadSettings();
}

// Refuses saved-only keys, then makes sure the thread is started before its working settings are
// read.
std::string ReadWorkingSetting(std::string_view key) {
    const Entry& entry = Find(key, false);
    if (!entry.info.working) throw SettingsError(std::string(entry.info.name) + " is a saved setting only");
    EnsureStarted();
    const CData& working = WorkingSettings();
    // Switches come back as "True" or "False" and the channel as its number, the forms Check
    // produces, so a value read here can be written back unchanged.
    return std::visit(Overloaded{
                          [&](std::monostate) { return PolicyValue(Context(), entry.info.name); },
                          [&](std::string CData::*member) { return working.*member; },
                          [&](bool CData::*member) { return std::string(working.*member ? "True" : "False"); },
                          [&](ChannelType CData::*member) { return std::to_string(working.*member); },
                      },
                      entry.member);
}

// Sets the thread's call policy from the store through read, which gets each key and its default.
// Only the working rows without a member are taken: Timeout, Retries and FailFastOnHttpError.
void LoadCallPolicy(const std::function<std::string(std::string_view key, std::string_view fallback)>& read) {
    for (const Entry& entry : Entries()) {
        if (!std::holds_alternative<std::monostate>(entry.member) || !entry.info.working) continue;
        const std::string stored = read(entry.info.name, entry.info.defaultValue);
        try {
            SetPolicy(Context(), entry.info.name, Check(entry, stored));
        } catch (const SettingsError& e) {
            // A bad stored value is the store's fault, not the caller's, so it is raised as Error
            // with the stored key named; a stored timeout of "0", for one, fails the 0.1 lower
            // bound.
            throw Error(std::string("the stored setting \"") + std::string(entry.info.name) + "\" is not valid: " + e.what());
        }
    }
}

// Changes only the thread's working copy or call policy, never the store. The value is checked
// before EnsureStarted, so a refused value starts and changes nothing.
void WriteWorkingSetting(std::string_view key, std::string_view value) {
    const Entry& entry = Find(key, false);
    if (!entry.info.working) throw SettingsError(std::string(entry.info.name) + " is a saved setting only");
    const std::string canonical = Check(entry, value);
    EnsureStarted();
    CData& working = WorkingSettings();
    std::visit(Overloaded{
                   [&](std::monostate) { SetPolicy(Context(), entry.info.name, canonical); },
                   [&](std::string CData::*member) { working.*member = canonical; },
                   [&](bool CData::*member) { working.*member = canonical == "True"; },
                   [&](ChannelType CData::*member) { working.*member = static_cast<ChannelType>(std::stoi(canonical)); },
               },
               entry.member);
}

}  // namespace tallygate
