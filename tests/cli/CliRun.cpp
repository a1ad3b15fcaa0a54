#include "CliRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tallygate::test {

namespace {

// Above the program's own 30-second answer limit, so a hung program fails
// the test instead of hanging it.
constexpr auto kRunLimit = std::chrono::seconds(60);

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int WaitWithLimit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Overridden(const std::string& entry) {
    for (const char* name : {"TALLYGATE_STORE=", "HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME="}) {
        if (entry.starts_with(name)) return true;
    }
    return false;
}

}  // namespace

CliRunner::CliRunner(std::filesystem::path folder) : folder_(std::move(folder)) {}

// The parent's environment (sanitizer options, locale) without anything
// that could lead the program to the user's own settings.
std::vector<std::string> CliRunner::Environment() const {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        if (!Overridden(*entry)) entries.emplace_back(*entry);
    }
    entries.push_back("TALLYGATE_STORE=" + (folder_ / "settings.db").string());
    entries.push_back("HOME=" + folder_.string());
    return entries;
}

CliResult CliRunner::Run(const std::vector<std::string>& args, const std::string& input) const {
    const std::filesystem::path in = folder_ / "cli.in", out = folder_ / "cli.out", err = folder_ / "cli.err";
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv{TALLYGATE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = Environment();
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, TALLYGATE_CLI, &actions, nullptr, Pointers(argv).data(), Pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " TALLYGATE_CLI);
    CliResult result;
    result.status = WaitWithLimit(pid);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

}  // namespace tallygate::test
