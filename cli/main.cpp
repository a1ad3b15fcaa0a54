// tallygate: the client kit's calls from a shell.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"

namespace {

void Report(const std::string& message) {
    std::cerr << "tallygate: " << message;
    if (!message.ends_with('\n')) std::cerr << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tallygate::cli;
    try {
        const Options options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        return Dispatch(options, std::cout, std::cerr, std::cin);
    } catch (const UsageError& error) {
        Report(error.what());
        std::cerr << "Try 'tallygate --help' for more information.\n";
        return error.status();
    } catch (const ExitError& error) {
        Report(error.what());
        return error.status();
    } catch (const std::exception& error) {
        // Failures of the library's components (tallygate::Error) and of the
        // standard library alike: the reason, and the call counts as failed.
        Report(error.what());
        return 1;
    }
}
