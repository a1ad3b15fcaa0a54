/*
 * Turns the parsed options into one command run. A fixed table gives each command its name,
 * operand synopsis, argument bounds, help texts and run function. Dispatch matches the leading
 * words against those names and handles "help", group names and unknown words. It then checks the
 * argument count and the options that belong to a single command, and calls the run function with
 * the words after the name as arguments. Every help text is built from the same table, so a
 * command's synopsis and summary read the same in the main list and in its own help.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

#include "Commands.h"
#include "ProgramGuard.h"

namespace tallygate::cli {

namespace {

// Program name at the start of every usage line.
constexpr std::string_view kProgram = "tallygate";

// Printed at the end of the main help and of every command's help.
constexpr std::string_view kOptionsHelp =
    "Options:\n"
    "  -v, --verbose         after each API call, print its diagnostic text (URL,\n"
    "                        posted data, answer, time taken) to stderr, and\n"
    "                        error texts whole instead of their first 4 KB\n"
    "      --json            print answers as JSON instead of a table\n"
    "      --product NAME|N  wide-area channel: the product to use, by name or by\n"
    "                        its number in the routing service's list\n"
    "      --allow-empty     config set: store an empty value read from standard\n"
    "                        input instead of refusing it\n"
    "  -h, --help            show help; after a command, that command's help\n"
    "  -V, --version         show the version\n";

// Printed after the group help, and after the help of each command in the "config" group.
constexpr std::string_view kKeysHelp =
    "Keys: Channel (1 local network, 2 wide area), DBServerIP, AccountDB,\n"
    "APISvrIP, APISvrPort, async, eid, client_id, client_secret, auth_token,\n"
    "isencrypt, Encode (switches: True, False, 1 or 0), RoutingServiceUrl\n"
    "(base address of the routing service), and the call policy: Timeout (seconds\n"
    "a call waits for its answer, default 30), Retries (times a read is tried\n"
    "again after a failure of the network, 0 to 10, default 0) and\n"
    "FailFastOnHttpError (an HTTP status other than 200 ends the call at once).\n"
    "Every value is checked before anything is stored. Key names ignore letter case.\n"
    "config set also takes Tallyprobe.HiddenPagePassword, the desktop tool's\n"
    "hidden-page password; it is never shown.\n";

// Table order is the order of every help listing and the order FindCommand tries. Each entry holds
// the name (words separated by single spaces), the operand synopsis, the inclusive minimum and
// maximum argument counts, a summary, optional details and the run function. Every summary is
// non-empty and starts in lower case, since CommandHelp capitalises its first letter and adds the
// full stop. push takes no plain arguments; its inputs arrive as command options.
const std::array<Command, 12> kCommands{{
    {"config show", "", 0, 0, "print every setting (client_secret and auth_token masked)",
     "Prints every saved setting as the store holds it, or its default.\n",
     RunConfigShow},
    {"config get", "KEY", 1, 1, "print one setting (secrets masked)", "", RunConfigGet},
    {"config set", "KEY VALUE", 2, 2, "change one setting in the store",
     "Writes the setting as confirming the channel dialog does: the saved\n"
     "settings and the store. A VALUE of \"-\" reads the value from the first line\n"
     "of standard input, so a secret need not appear on the command line; an\n"
     "empty input is refused unless --allow-empty is given.\n",
     RunConfigSet},
    {"config use-sim", "[PORT]", 0, 1, "point the settings at tallysim on this machine",
     "Asks the simulator on 127.0.0.1:PORT (default 10001) for its account sets,\n"
     "then stores Channel 1, APISvrIP 127.0.0.1, APISvrPort PORT, RoutingServiceUrl\n"
     "http://127.0.0.1:PORT and the first account set as AccountDB in one step.\n"
     "Nothing is stored when the simulator does not answer.\n",
     RunConfigUseSim},
    {"acct-list", "", 0, 0, "list the account sets of the platform", "", RunAcctList},
    {"get-data", "SQL", 1, 1, "run an SQL query on the account set (AccountDB)", "", RunGetData},
    {"send-custdata", "[FILE|-]", 0, 1, "post a custdata document",
     "Reads the custdata JSON object from FILE (\"-\": standard input), adapts it to\n"
     "the settings (account set, database server, async) and posts it. Without\n"
     "FILE, or when it is empty, posts the library's default envelope.\n",
     RunSendCustData},
    {"send-data", "[QUERY]", 0, 1, "post a ready query text to the router as it is",
     "QUERY is a complete form text as the library builds it (see --verbose).\n"
     "Without QUERY, posts the library's default query text.\n",
     RunSendData},
    {"start-date", "", 0, 0, "print the start date for synchronising bills", "", RunStartDate},
    {"route", "", 0, 0, "list the products the routing service offers this account",
     "Asks the routing service (RoutingServiceUrl) with eid, client_id,\n"
     "client_secret and auth_token of the settings, on either channel.\n",
     RunRoute},
    {"connections", "", 0, 0, "list the saved wide-area connections (no secrets)",
     "Prints the connection book of the channel dialog's connection manager as\n"
     "its tree shows it: developers (client_id and name), their folders, and\n"
     "enterprises (eid and name). With --json, the book itself without\n"
     "client_secret and auth_token. A book that cannot be read is an error.\n",
     RunConnections},
    {"push", "", 0, 0, "push the rows of a database query in batches",
     "  tallygate push --odbc CONNECTION | --sqlite FILE --query SELECT\n"
     "                 --action ACTION [--batch N] [--checkpoint FILE] [--dry-run]\n\n"
     "Reads the rows of SELECT from an ODBC data source (an ODBC connection string,\n"
     "e.g. 'DSN=books' or 'Driver=PostgreSQL Unicode;Server=...;Database=...') or\n"
     "an SQLite file, and posts them with ACTION in batches of N rows (default\n"
     "5000, at most 32767), one custdata document each, one after another.\n"
     "Progress goes to stderr: a bar on a terminal, one line a batch otherwise.\n"
     "  --checkpoint FILE  after each acknowledged batch, write the number of rows\n"
     "                     acknowledged so far into FILE; a later run with the same\n"
     "                     FILE, query and action continues after them. The query\n"
     "                     must give its rows in the same order each time: give it\n"
     "                     an ORDER BY. The batch in flight when a run is killed may\n"
     "                     have been stored without its answer arriving: the next\n"
     "                     run sends it again and says which rows it was.\n"
     "  --dry-run          print the first batch's custdata and the number of rows,\n"
     "                     and send nothing.\n"
     "Exit status as for the other commands; a failed batch ends the run and says\n"
     "how many rows were acknowledged before it.\n",
     RunPush},
}};

// Splits on whitespace, so "config set" gives {"config", "set"}.
std::vector<std::string> NameWords(std::string_view name) {
    std::vector<std::string> words;
    std::istringstream in{std::string(name)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Prefix match: the name's words must equal the first words typed, and any words after them are
// the arguments. For example, {"config", "get", "Timeout"} matches "config get" but not "config
// set". No name in the table is a word prefix of another, so at most one entry matches.
bool Names(const Command& command, const std::vector<std::string>& words) {
    const std::vector<std::string> name = NameWords(command.name);
    return words.size() >= name.size() && std::equal(name.begin(), name.end(), words.begin());
}

// The trailing space keeps "conf" from matching "config show". Single-word commands such as "push"
// belong to no group.
bool InGroup(const Command& command, std::string_view group) { return command.name.starts_with(std::string(group) + " "); }

// The command's name with its operands, as typed.
std::string Synopsis(const Command& command) {
    // For example "config use-sim [PORT]"; when a command has no operands, the name alone.
    std::string text(command.name);
    if (!command.operands.empty()) text += " " + std::string(command.operands);
    return text;
}

// An empty group lists every command. Summaries start at column 26: two spaces of indent plus a
// head padded to 24. A head of 24 characters or more gets one space. For example, "config set KEY
// VALUE" is 20 characters, so it gets 4 spaces.
std::string CommandList(std::string_view group = {}) {
    std::ostringstream text;
    for (const Command& command : kCommands) {
        if (!group.empty() && !InGroup(command, group)) continue;
        const std::string head = Synopsis(command);
        text << "  " << head << std::string(head.size() < 24 ? 24 - head.size() : 1, ' ') << command.summary << '\n';
    }
    return text.str();
}

std::string UsageLine(std::string_view what) {
    return "Usage: " + std::string(kProgram) + " [OPTIONS] " + std::string(what) + "\n";
}

// The "help" line is written by hand because "help" is no table entry; its padding matches the
// 24-column heads of CommandList.
std::string MainHelp() {
    return "Usage: " + std::string(kProgram) + " [--verbose] [--json] [--product NAME|N] COMMAND [ARGS]\n\n" +
           "Calls the accounting platform's open API with the connection settings of\n"
           "this user's settings store.\n\nCommands:\n" +
           CommandList() + "  help [COMMAND]          this text, or a command's help\n\n" + std::string(kOptionsHelp) +
           "\nOn the wide-area channel (Channel 2) every API command first asks the\n"
           "routing service for the account's products and uses the one --product\n"
           "names, or the only one.\n\n"
           "Exit status: 0 success, 1 the platform refused the call or its answer\n"
           "cannot be read, 2 usage or settings error, 3 the platform was not reached\n"
           "(no connection, no answer within Timeout, an HTTP status other than 200):\n"
           "worth trying again later. The reason goes to stderr.\n"
           "Settings store: $TALLYGATE_STORE, else $XDG_CONFIG_HOME/OrvatelQor/settings.db.\n";
}

// Lists only the group's subcommands, then the keys text, because every subcommand in the table's
// one group works on settings.
std::string GroupHelp(std::string_view group) {
    return UsageLine(std::string(group) + " SUBCOMMAND ...") + "\nSubcommands:\n" + CommandList(group) + "\n" +
           std::string(kKeysHelp);
}

// Usage line, summary as a sentence, details if any, keys text for config commands, then the
// options text. For example, "print one setting (secrets masked)" becomes "Print one setting
// (secrets masked).".
std::string CommandHelp(const Command& command) {
    std::string text = UsageLine(Synopsis(command));
    std::string summary(command.summary);
    // front() needs a non-empty summary, which every table entry has.
    summary.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(summary.front())));
    text += "\n" + summary + ".\n";
    if (!command.details.empty()) text += "\n" + std::string(command.details);
    if (InGroup(command, "config")) text += "\n" + std::string(kKeysHelp);
    return text + "\n" + std::string(kOptionsHelp);
}

// Returns a pointer into the static table, or nullptr when no name matches the leading words.
const Command* FindCommand(const std::vector<std::string>& words) {
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&words](const Command& command) { return Names(command, words); });
    return found == kCommands.end() ? nullptr : &*found;
}

// Of the table's names, only "config" is followed by subcommands, so only that word is a group.
bool IsGroup(std::string_view word) {
    return std::any_of(kCommands.begin(), kCommands.end(), [word](const Command& command) { return InGroup(command, word); });
}

// A group name alone, or with a word that is none of its subcommands.
int GroupWithoutCommand(const Options& options, std::ostream& out) {
    // Called only with words non-empty and the first word a group. With --help, the group help is
    // printed even when the second word is an unknown subcommand.
    const std::string& group = options.words.front();
    if (options.help) {
        out << GroupHelp(group);
        return 0;
    }
    if (options.words.size() == 1) throw UsageError(group + " needs a subcommand:\n" + CommandList(group));
    throw UsageError("unknown subcommand \"" + group + " " + options.words[1] + "\"; subcommands:\n" + CommandList(group));
}

// The bounds are inclusive. For example, "config use-sim 1 2" gives 2 > maxArgs 1, so the error is
// "too many arguments" followed by the usage line.
void CheckArgumentCount(const Command& command, std::size_t count) {
    if (count >= command.minArgs && count <= command.maxArgs) return;
    throw UsageError(std::string(count < command.minArgs ? "missing" : "too many") + " arguments\n" +
                     UsageLine(Synopsis(command)));
}

// The first words of every command, for "did you mean".
std::vector<std::string> CommandWords() {
    // "help" comes first because it is no table entry. Each group's first word is kept once, in
    // table order.
    std::vector<std::string> words{"help"};
    for (const Command& command : kCommands) {
        const std::string first = NameWords(command.name).front();
        if (std::find(words.begin(), words.end(), first) == words.end()) words.push_back(first);
    }
    return words;
}

}  // namespace

// One split name for each table entry, in table order, so "config" heads four of them.
std::vector<std::vector<std::string>> CommandNames() {
    std::vector<std::vector<std::string>> names;
    for (const Command& command : kCommands) names.push_back(NameWords(command.name));
    return names;
}

// Returns 0 after help or after a run. Every failure leaves as an exception, a UsageError from
// here or whatever the run function throws.
int Dispatch(const Options& given, std::ostream& out, std::ostream& err, std::istream& in) {
    // "help COMMAND" is "COMMAND --help".
    Options options = given;
    // Only a leading "help" is removed. "help config set" becomes {"config", "set"} with help set,
    // and "help" alone leaves no words, which prints the main help.
    if (!options.words.empty() && options.words.front() == "help") {
        options.words.erase(options.words.begin());
        options.help = true;
    }
    if (options.words.empty()) {
        if (!options.help) throw UsageError("no command given");
        out << MainHelp();
        return 0;
    }
    const Command* command = FindCommand(options.words);
    if (!command && IsGroup(options.words.front())) return GroupWithoutCommand(options, out);
    if (!command) {
        // The suggestion is added only when NearestWord gives a non-empty word from the command
        // words.
        const std::string nearest = NearestWord(options.words.front(), CommandWords());
        throw UsageError("unknown command \"" + options.words.front() + "\"" +
                         (nearest.empty() ? std::string() : "; did you mean \"" + nearest + "\"?"));
    }
    // Runs before the help check, so it is set for help output too.
    SetActivity("running " + std::string(command->name));
    if (options.help) {
        out << CommandHelp(*command);
        return 0;
    }
    const std::size_t nameWords = NameWords(command->name).size();
    // The arguments are the words after the name's words. For example, "config set Timeout 60" has
    // two name words, so the arguments are {"Timeout", "60"}.
    const Invocation call{options, {options.words.begin() + static_cast<std::ptrdiff_t>(nameWords), options.words.end()},
                          out, err, in};
    // The count is checked before the option checks, so a wrong count is the error reported first.
    CheckArgumentCount(*command, call.args.size());
    if (options.allowEmpty && command->name != "config set") {
        throw UsageError("--allow-empty applies only to config set");
    }
    // Only the first option in the container's order is named in the error, however many were
    // given.
    if (!options.commandOptions.empty() && command->name != "push") {
        throw UsageError("option --" + options.commandOptions.begin()->first + " belongs to the push command");
    }
    // Any failure of the command propagates from run; reaching the next line means success.
    command->run(call);
    return 0;
}

}  // namespace tallygate::cli
