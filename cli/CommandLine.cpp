/*
 * Splits the arguments in one pass into global flags, the product, push's own options and the
 * remaining command words. Fixed global options are tried first, then TakeCommandOption tries
 * push's options. Only when both refuse an argument does Suggestion rank OptionNames by
 * EditDistance through NearestWord to add a "did you mean" to the usage error. Push options are
 * accepted whatever command the words name.
 */
#include "CommandLine.h"

#include <algorithm>

namespace tallygate::cli {

namespace {

constexpr std::string_view kProductOption = "--product";

// A lone "-" is too short to count as an option, so it stays a word and can stand for standard
// input.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg.front() == '-'; }

// Letters to insert, remove or change to turn one word into the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // Single-row dynamic programming: after row i, row[j] is the distance between the first i
    // letters of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal carries the previous row's value at j-1, the cell a match or a substitution
        // builds on.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // A swap of two neighbouring letters costs two substitutions, so "--jsno" is 2 from
            // "--json" and is still suggested.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The push command's options: all take a value but the one switch.
const std::vector<std::string> kValueOptions{"odbc", "sqlite", "query", "action", "batch", "checkpoint"};
constexpr std::string_view kSwitchOption = "dry-run";

// Takes a push option at args[i] (and its value) into options; false when
// arg is no such option.
bool TakeCommandOption(const std::vector<std::string>& args, std::size_t& i, Options& options) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) return false;
    const std::size_t equals = arg.find('=');
    // For "--batch=10", equals is 7 and the length 7-2 gives "batch"; with no '=', npos as the
    // length takes the rest of the argument.
    const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
    // dry-run is only taken bare. "--dry-run=x" falls through to the value-option check, is not
    // found there and becomes an unknown option.
    if (name == kSwitchOption && equals == std::string::npos) {
        // operator[] inserts the key with an empty value, which marks the switch as given.
        options.commandOptions[name];
        return true;
    }
    if (std::find(kValueOptions.begin(), kValueOptions.end(), name) == kValueOptions.end()) return false;
    if (equals != std::string::npos) {
        options.commandOptions[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
        // The next argument is consumed as the value even if it starts with "-". i advances so the
        // outer loop skips it.
        options.commandOptions[name] = args[++i];
    } else {
        throw UsageError("option --" + name + " needs a value");
    }
    return true;
}

}  // namespace

const std::vector<std::string>& OptionNames() {
    static const std::vector<std::string> names{"--verbose", "--json",   "--product", "--help",       "--version",
                                                "--allow-empty", "--odbc", "--sqlite", "--query", "--action",
                                                "--batch", "--checkpoint", "--dry-run"};
    return names;
}

std::string NearestWord(const std::string& word, const std::vector<std::string>& known) {
    std::string nearest;
    // Starting at 3 with a strict comparison admits only distances up to 2. On a tie the earlier
    // entry in known wins.
    std::size_t best = 3;
    for (const std::string& candidate : known) {
        const std::size_t distance = EditDistance(word, candidate);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

namespace {

std::string Suggestion(const std::string& word, const std::vector<std::string>& known) {
    const std::string nearest = NearestWord(word, known);
    return nearest.empty() ? std::string() : "; did you mean " + nearest + "?";
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Everything after "--" becomes a word, even text starting with "-", and parsing
            // stops.
            options.words.insert(options.words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (!IsOption(arg)) {
            options.words.push_back(arg);
        } else if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version" || arg == "-V") {
            options.version = true;
        } else if (arg == "--allow-empty") {
            options.allowEmpty = true;
        } else if (arg == kProductOption) {
            if (i + 1 == args.size()) throw UsageError("option --product needs a product name or number");
            // The next argument is taken as the product whatever it looks like. "--product=" gives
            // an empty name rather than an error.
            options.product = args[++i];
        } else if (arg.starts_with(std::string(kProductOption) + "=")) {
            options.product = arg.substr(kProductOption.size() + 1);
        } else if (!TakeCommandOption(args, i, options)) {
            // Only the text before '=' is compared, so "--bach=5" is 1 from "--batch" and that
            // name is suggested.
            throw UsageError("unknown option " + arg + Suggestion(arg.substr(0, arg.find('=')), OptionNames()));
        }
    }
    return options;
}

}  // namespace tallygate::cli
