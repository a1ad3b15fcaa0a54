#pragma once
// The commands of the tallygate program and what each one gets to work with.
#include <cstddef>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tallygate/CSync.h>

#include "CommandLine.h"

namespace tallygate::cli {

struct Invocation {
    const Options& options;
    // The command's own arguments, its name words taken off.
    std::vector<std::string> args;
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
};

struct Command {
    std::string_view name;      // one word, or a group and a word ("config set")
    std::string_view operands;  // as shown in the usage line
    std::size_t minArgs;
    std::size_t maxArgs;
    std::string_view summary;
    std::string_view details;
    void (*run)(const Invocation&);
};

// The API calls (ApiCommands.cpp), the settings commands (ConfigCommands.cpp)
// and the connection book (ConnectionsCommand.cpp).
void RunAcctList(const Invocation& call);
void RunGetData(const Invocation& call);
void RunSendCustData(const Invocation& call);
void RunSendData(const Invocation& call);
void RunStartDate(const Invocation& call);
void RunRoute(const Invocation& call);
void RunConfigShow(const Invocation& call);
void RunConfigGet(const Invocation& call);
void RunConfigSet(const Invocation& call);
void RunConfigUseSim(const Invocation& call);
void RunConnections(const Invocation& call);
void RunPush(const Invocation& call);

// On the wide-area channel, asks the routing service for the products and
// applies the one the options name (ApiCommands.cpp).
void PrepareChannel(const Options& options);
// Ends the run after a failed call with the status of its kind: 1 the
// platform refused, 2 the settings cannot work, 3 the platform was not
// reached in time (a reason to try again later). The text is followed by
// a line with hint, or, for a setting a fresh store lacks, by the command
// that sets it.
[[noreturn]] void FailCall(const std::string& error, const std::string& hint = {});

// The custdata document read from source adapted to the thread's working
// settings, as the library adapts custdata; throws Failure when the text is
// not a JSON object. An empty text stays empty: it stands for the default
// envelope, as it does in the library.
std::string AdjustedCustData(const std::string& text, const std::string& source, const CSync& sync);

// Every command's name as its words ("config" "set", "acct-list"), in the
// order of the help.
std::vector<std::vector<std::string>> CommandNames();

// The setting names config get takes, or config set (which also takes the
// desktop tool's password).
std::vector<std::string> ConfigKeys(bool forSet);

// What may stand in place of current after the words typed before it, one
// candidate a line, for the shell's completion: the next command word, a
// setting name, or (when current starts with "-") an option. Nothing when
// the place takes a file or free text, so the shell offers file names.
std::vector<std::string> Completions(const std::vector<std::string>& before, const std::string& current);

// Runs the command the options name, or prints the help asked for; returns
// the exit status. Failures are thrown as ExitError (or tallygate::Error).
int Dispatch(const Options& options, std::ostream& out, std::ostream& err, std::istream& in);

}  // namespace tallygate::cli
