#include "CommandLine.h"

namespace tallygate::cli {

namespace {

constexpr std::string_view kProductOption = "--product";

bool IsOption(const std::string& arg) { return arg.size() > 1 && arg.front() == '-'; }

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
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
        } else if (arg == kProductOption) {
            if (i + 1 == args.size()) throw UsageError("option --product needs a product name or number");
            options.product = args[++i];
        } else if (arg.starts_with(std::string(kProductOption) + "=")) {
            options.product = arg.substr(kProductOption.size() + 1);
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    return options;
}

}  // namespace tallygate::cli
