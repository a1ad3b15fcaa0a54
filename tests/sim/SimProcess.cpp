#include "SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <regex>
#include <sstream>
#include <stdexcept>

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace tallysim::test {

namespace {

// kStartTimeoutMs bounds each wait for the next byte of the first line. kRunTimeout bounds each
// wait for an exit.
constexpr int kStartTimeoutMs = 10000;
constexpr auto kRunTimeout = std::chrono::seconds(10);

// argv points into the strings of args, so args must outlive the call. The const_cast only fits
// posix_spawn's char* signature.
pid_t Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TALLYSIM_PROGRAM));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number on failure, not -1.
    if (posix_spawn(&pid, TALLYSIM_PROGRAM, actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " TALLYSIM_PROGRAM);
    }
    return pid;
}

// The first line the program writes, read with a time limit so a program
// that never comes up fails the test instead of hanging it.
std::string FirstLine(int fd) {
    // Reading stops at a newline, at end of input, on a read error, or after 10 seconds with no
    // byte. Each poll starts its own timer, so a slow but steady writer is never cut off. A
    // partial line is returned as it is, and the constructor's pattern then rejects it.
    std::string line;
    char c = 0;
    pollfd wait{fd, POLLIN, 0};
    while (poll(&wait, 1, kStartTimeoutMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

int WaitExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The exit status, or the status of a kill once the program outlasts limit.
int WaitExitWithin(pid_t pid, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // WNOHANG returns 0 while the child still runs, and the loop checks again every 10 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // After SIGKILL a blocking wait reaps the child, so no zombie stays behind.
            kill(pid, SIGKILL);
            return WaitExit(pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

}  // namespace

SimProcess::SimProcess(const std::filesystem::path& dataDir, const std::vector<std::string>& extraArgs)
    : errorLog_(dataDir.parent_path() / (dataDir.filename().string() + ".stderr")) {
    // Port 0 lets the program pick a free port. The extra arguments come after the fixed ones, for
    // example "--config" and its file.
    std::vector<std::string> args{"--port", "0", "--data", dataDir.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to the write end, and the child closes its copy of the read end.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The child opens the log itself, emptied at each start and readable by its owner only.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = Spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or a child that dies before printing would never bring
    // end of input, and FirstLine would wait the full time limit.
    close(out[1]);
    const std::string line = FirstLine(out[0]);
    close(out[0]);
    std::smatch match;
    // regex_match needs the whole line to fit, so any extra text before or after the port counts
    // as a failed start.
    if (!std::regex_match(line, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) {
        // A constructor that throws runs no destructor, so the child is killed here.
        Stop(SIGKILL);
        throw std::runtime_error("tallysim did not start: \"" + line + "\" " + ErrorOutput());
    }
    port_ = std::stoi(match[1]);
}

SimProcess::~SimProcess() {
    // Stop sets pid_ to -1, so after an explicit Stop the destructor does nothing.
    if (pid_ > 0) Stop(SIGKILL);
}

httplib::Result SimProcess::Post(const std::string& path, const std::string& body) const {
    // Each call makes a new client, so no connection is shared between posts.
    httplib::Client client("127.0.0.1", port_);
    return client.Post(path.c_str(), body, "application/x-www-form-urlencoded;charset=UTF-8");
}

int SimProcess::Stop(int signal) {
    kill(pid_, signal);
    const int status = WaitExitWithin(pid_, kRunTimeout);
    // Marks the process as gone whatever the outcome, which also keeps the destructor from
    // signalling again.
    pid_ = -1;
    return status;
}

std::string SimProcess::ErrorOutput() const {
    // Reads the log from its start, which also works while the child is still writing to it.
    std::ifstream in(errorLog_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int RunToEnd(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t pid = Spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // A program that should have ended but serves on fails the test
    // instead of hanging it.
    const int status = WaitExitWithin(pid, kRunTimeout);
    // A child ended by a signal, including the kill at the time limit, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tallysim::test
