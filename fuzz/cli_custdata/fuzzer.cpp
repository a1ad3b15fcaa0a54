// The command line's reading of a custdata file, on both channels: the
// document adapted to the settings, or a refusal (Failure).
#include <cstdlib>

#include <Commands.h>
#include <ThreadContext.h>
#include <WebApi.h>

#include "FuzzSupport.h"

using namespace tallygate;

namespace {

// The function-local static makes the folder on first use and keeps it until the process ends.
fuzz::ScratchDir& Scratch() {
    static fuzz::ScratchDir scratch;
    return scratch;
}

void CheckAdjusted(const std::string& text) {
    const CData& working = WorkingSettings();
    std::string adjusted;
    try {
        adjusted = cli::AdjustedCustData(text, "custdata.json", CSync());
    } catch (const cli::Failure&) {
        fuzz::Require(!ParseJson(text).is_object(), "only a text that is no JSON object is refused");
        return;
    }
    // An empty result is read as the default envelope, and that is accepted only for empty input.
    if (adjusted.empty()) {
        fuzz::Require(text.empty(), "only an empty text stands for the default envelope");
        return;
    }
    const Json document = ParseJson(adjusted);
    fuzz::Require(document.is_object(), "the adapted document is a JSON object");
    fuzz::Require(document.value("AccountDB", std::string("-")) == working.AccountDB,
                  "the adapted document names the account set of the settings");
    const auto body = document.find("Data");
    // With no object under Data, nothing depends on the channel, so the check ends here.
    if (body == document.end() || !body->is_object()) return;
    // The expected server member follows the channel the caller set just before this call.
    if (working.Channel == eWAN) {
        fuzz::Require(!body->contains("DBServerIP"), "the wide-area channel sends no database server");
    } else {
        fuzz::Require(body->value("DBServerIP", std::string("-")) == working.DBServerIP,
                      "the local network sends the database server of the settings");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A settings store of our own, never the user's.
    setenv("TALLYGATE_STORE", (Scratch().path() / "settings.db").c_str(), 1);
    EnsureStarted();
    CData& working = WorkingSettings();
    // These are the fixed values CheckAdjusted compares the adapted document against.
    working.AccountDB = "FUZZ_Account";
    working.DBServerIP = "127.0.0.1";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::TextOf(data, size));
    CData& working = WorkingSettings();
    // Both channels see the same text, and async is true only for eWAN.
    for (const ChannelType channel : {eLAN, eWAN}) {
        working.Channel = channel;
        working.async = channel == eWAN;
        CheckAdjusted(text);
    }
    return 0;
}
