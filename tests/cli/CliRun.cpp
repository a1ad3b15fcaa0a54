/*
 * Runs the command-line program under test as a child process, so tests can check its exit status
 * and output. Run writes the given input to a file in the runner's folder and wires the child's
 * standard streams to files there, or closes them. It spawns the program, optionally through
 * prlimit to cap its address space, with an environment that points its store and home at that
 * folder. It then waits with a time limit and reads back both output files. The file names are
 * fixed, so two concurrent runs on one runner would share them.
 */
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

// POSIX declares environ without a header; it is the parent's environment, which Environment
// copies.
extern char** environ;

namespace tallygate::test {

namespace {

// Above the program's own 30-second answer limit, so a hung program fails
// the test instead of hanging it.
constexpr auto kRunLimit = std::chrono::seconds(60);

// posix_spawn does not search PATH, so both this and the program under test are given as full
// paths.
constexpr const char* kPrlimit = "/usr/bin/prlimit";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pointers point into texts, which must outlive their use. The trailing null is the terminator
// that the argument and environment arrays need.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Polls every 5 ms. Past the limit, the child is killed with SIGKILL and reaped so no zombie is
// left. The result is -1 both for that case and for a child ended by a signal, and otherwise the
// exit status.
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
    // The XDG folders are dropped and not set again, so only the two entries added in Environment
    // steer the program's folders.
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

CliResult CliRunner::Run(const std::vector<std::string>& args, const std::string& input, const RunSetting& setting) const {
    const std::filesystem::path in = folder_ / "cli.in", out = folder_ / "cli.out", err = folder_ / "cli.err";
    // Written even when stdin is to be closed, so the file always reflects the latest call.
    std::ofstream(in, std::ios::binary) << input;
    // Emptied ahead of the run, so that when stdout is closed or sent elsewhere, result.out is
    // empty rather than an earlier run's output.
    std::ofstream(out, std::ios::trunc).close();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setting.stdinClosed) {
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    }
    if (setting.stdoutClosed) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        // With stdoutPath set, the output goes there, and result.out reads the emptied default
        // file.
        const std::filesystem::path& target = setting.stdoutPath.empty() ? out : setting.stdoutPath;
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A memory limit is set by prlimit, which then runs the program itself.
    std::vector<std::string> argv;
    // prlimit becomes argv.front(), so it is the one spawned and is what a spawn failure names.
    if (setting.addressSpace > 0) argv = {kPrlimit, "--as=" + std::to_string(setting.addressSpace), "--"};
    argv.push_back(TALLYGATE_CLI);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = Environment();
    pid_t pid = -1;
    // The temporary pointer vectors live until the end of this full expression, which covers the
    // whole posix_spawn call.
    const int failed = posix_spawn(&pid, argv.front().c_str(), &actions, nullptr, Pointers(argv).data(),
                                   Pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    // The file actions are already destroyed here, so throwing leaks nothing.
    if (failed != 0) throw std::runtime_error("cannot start " + argv.front());
    CliResult result;
    result.status = WaitWithLimit(pid);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

}  // namespace tallygate::test
