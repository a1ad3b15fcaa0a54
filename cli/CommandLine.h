#pragma once
// The command line as typed: global options, the command words and their
// arguments, and the two ways a run ends early.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallygate::cli {

struct Options {
    bool verbose = false;
    bool json = false;
    bool help = false;
    bool version = false;
    bool allowEmpty = false;  // config set: an empty value on standard input is meant
    std::optional<std::string> product;
    // The command words and their arguments, options taken out.
    std::vector<std::string> words;
    // Options of one command (push), by name without "--"; a switch has an
    // empty value.
    std::map<std::string, std::string> commandOptions;
};

// Ends the run with an exit status and a message for stderr.
class ExitError : public std::runtime_error {
public:
    ExitError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// The command line itself is wrong: exit status 2.
class UsageError : public ExitError {
public:
    explicit UsageError(const std::string& message) : ExitError(2, message) {}
};

// A call or its input failed: exit status 1 unless the failure's kind
// says otherwise (CallFailure).
class Failure : public ExitError {
public:
    explicit Failure(const std::string& message, int status = 1) : ExitError(status, message) {}
};

// The known word nearest to word when it is close enough to be a slip of
// the keyboard (at most two letters off), else empty.
std::string NearestWord(const std::string& word, const std::vector<std::string>& known);

// The long names of the global options.
const std::vector<std::string>& OptionNames();

// Options may stand anywhere before "--"; everything after it is an argument,
// so an SQL text or value that starts with "-" can still be given. A lone
// "-" is an argument (standard input).
Options ParseCommandLine(const std::vector<std::string>& args);

}  // namespace tallygate::cli
