// tallygate: the client kit's calls from a shell.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Output.h"
#include "ProgramGuard.h"

namespace {

// An error text may carry a whole answer of the platform (megabytes of it);
// the terminal gets its beginning unless --verbose asks for everything.
constexpr std::size_t kShownErrorBytes = 4096;

void Report(const std::string& message, bool verbose) {
    const std::string shown = verbose ? message : tallygate::cli::Abridged(message, kShownErrorBytes);
    std::cerr << "tallygate: " << shown;
    if (!shown.ends_with('\n')) std::cerr << '\n';
}

// "tallygate __complete WORD... CURRENT", for the bash completion only:
// what may stand in place of CURRENT, one candidate a line.
int ListCompletions(const std::vector<std::string>& args) {
    const std::vector<std::string> before(args.begin(), args.end() - 1);
    for (const std::string& candidate : tallygate::cli::Completions(before, args.back())) std::cout << candidate << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tallygate::cli;
    tallygate::GuardProgram("reading the command line");
    Options options;
    try {
        if (argc >= 3 && std::string_view(argv[1]) == "__complete")
            return ListCompletions(std::vector<std::string>(argv + 2, argv + argc));
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (options.version) {
            std::cout << "tallygate " TALLYGATE_VERSION "\n";
            return 0;
        }
        return Dispatch(options, std::cout, std::cerr, std::cin);
    } catch (const std::bad_alloc&) {
        return tallygate::ReportOutOfMemory();
    } catch (const UsageError& error) {
        Report(error.what(), options.verbose);
        std::cerr << "Try 'tallygate --help' for more information.\n";
        return error.status();
    } catch (const ExitError& error) {
        Report(error.what(), options.verbose);
        return error.status();
    } catch (const std::exception& error) {
        // Failures of the library's components (tallygate::Error) and of the
        // standard library alike: the reason, and the call counts as failed.
        Report(error.what(), options.verbose);
        return 1;
    }
}
