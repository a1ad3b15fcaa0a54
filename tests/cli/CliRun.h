#pragma once
// The real tallygate program in a child process, with an environment of the
// test's making: its own settings store and home folder, nothing of the
// user's.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tallygate::test {

struct CliResult {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// How a run's standard streams and limits differ from the usual: standard
// input holds the input text, standard output goes to a file Run reads back.
struct RunSetting {
    bool stdinClosed = false;
    bool stdoutClosed = false;
    std::filesystem::path stdoutPath;  // another file, e.g. /dev/full; out stays empty
    std::size_t addressSpace = 0;      // bytes of address space the program gets; 0: no limit

    static RunSetting StdinClosed() { return Changed(&RunSetting::stdinClosed, true); }
    static RunSetting StdoutClosed() { return Changed(&RunSetting::stdoutClosed, true); }
    static RunSetting StdoutTo(std::filesystem::path path) { return Changed(&RunSetting::stdoutPath, std::move(path)); }
    static RunSetting AddressSpace(std::size_t bytes) { return Changed(&RunSetting::addressSpace, bytes); }

private:
    template <class T>
    static RunSetting Changed(T RunSetting::*member, T value) {
        RunSetting setting;
        setting.*member = std::move(value);
        return setting;
    }
};

class CliRunner {
public:
    // Runs with TALLYGATE_STORE = folder/settings.db and HOME = folder.
    explicit CliRunner(std::filesystem::path folder);

    CliResult Run(const std::vector<std::string>& args, const std::string& input = {},
                  const RunSetting& setting = {}) const;

private:
    std::vector<std::string> Environment() const;

    std::filesystem::path folder_;
};

}  // namespace tallygate::test
