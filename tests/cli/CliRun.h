#pragma once
// The real tallygate program in a child process, with an environment of the
// test's making: its own settings store and home folder, nothing of the
// user's.
#include <filesystem>
#include <string>
#include <vector>

namespace tallygate::test {

struct CliResult {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

class CliRunner {
public:
    // Runs with TALLYGATE_STORE = folder/settings.db and HOME = folder.
    explicit CliRunner(std::filesystem::path folder);

    CliResult Run(const std::vector<std::string>& args, const std::string& input = {}) const;

private:
    std::vector<std::string> Environment() const;

    std::filesystem::path folder_;
};

}  // namespace tallygate::test
