/*
 * Implements the ShellRun helpers. Run starts /bin/sh through QProcess with the proxy variables
 * and CURL_HOME removed and HOME and XDG_CONFIG_HOME pointed at a new empty directory. It writes
 * the input, closes standard input and collects the exit code and both outputs, all within
 * kLimitMs. RunAtTerminal forks the program onto a pseudo-terminal and reads everything it prints
 * until it closes the terminal or the deadline passes. It types the reply once the prompt shows,
 * then reaps the child.
 */
#include "ShellRun.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "TempDir.h"

namespace tallyprobe {

namespace {

// The time allowed in milliseconds, used both for starting and for finishing the shell, and as the
// single deadline of a terminal session.
constexpr int kLimitMs = 30000;

ShellRun Run(const QStringList& arguments, const std::string& input) {
    // The empty home directory exists until Run returns, after the shell has ended.
    const tallygate::test::TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "CURL_HOME"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // An empty home: no .curlrc of the user changes the request.
    const QString homePath = QString::fromStdString(home.path().string());
    environment.insert(QStringLiteral("HOME"), homePath);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath);
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), arguments);
    ShellRun run;
    // On a failed start, as on a timeout, exitCode stays -1 and both outputs stay empty.
    if (!shell.waitForStarted(kLimitMs)) return run;
    shell.write(input.data(), static_cast<qint64>(input.size()));
    // Closing standard input gives sh end of input, so a shell reading its commands from it ends
    // after the last line.
    shell.closeWriteChannel();
    if (!shell.waitForFinished(kLimitMs)) {
        shell.kill();
        // Waits for the killed shell to end before the QProcess is destroyed.
        shell.waitForFinished();
        return run;
    }
    // A crash counts as -1, the same as a timeout.
    run.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    run.out = shell.readAllStandardOutput().toStdString();
    run.err = shell.readAllStandardError().toStdString();
    return run;
}

// Waits for the program to write something or to close the terminal.
bool Readable(int terminal, std::chrono::steady_clock::time_point deadline) {
    // When the deadline has passed, left is zero or negative and the && returns false before poll
    // runs, so poll never gets a negative (infinite) timeout. A hang-up also makes poll return,
    // and the next read then fails.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{terminal, POLLIN, 0};
    return left.count() > 0 && ::poll(&wait, 1, static_cast<int>(left.count())) > 0;
}

}  // namespace

ShellRun RunAtTerminal(const std::vector<std::string>& arguments, const std::string& prompt,
                       const std::string& typed) {
    std::vector<char*> argv;
    // execv takes non-const char pointers; these strings live until the exec, and argv[0] must be
    // a path because execv does not search PATH.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    // When forkpty fails, the default ShellRun is returned, with exitCode -1.
    if (child < 0) return {};
    // In the child, _exit(127) ends it when execv fails, without running the parent's exit
    // handlers.
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ShellRun run;
    bool typedYet = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    char buffer[4096];
    while (Readable(terminal, deadline)) {
        // The read fails once the program has closed its end of the terminal.
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;
        run.out.append(buffer, static_cast<std::size_t>(got));
        // The prompt is searched in all the output so far, so a prompt split across two reads is
        // still found; the reply is typed once, and typedYet is set only when the whole reply was
        // written.
        if (!typedYet && run.out.find(prompt) != std::string::npos) {
            typedYet = ::write(terminal, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
        }
    }
    ::close(terminal);
    // The child is killed only when the deadline passed, so that waitpid does not block on a
    // program still running.
    if (std::chrono::steady_clock::now() >= deadline) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The command line is the argument of -c, and standard input is empty.
ShellRun RunShell(const std::string& line) { return Run({QStringLiteral("-c"), QString::fromStdString(line)}, {}); }

// With no arguments, sh reads its commands from standard input; the added newline ends the line as
// Enter would.
ShellRun RunShellFromInput(const std::string& line) { return Run({}, line + "\n"); }

}  // namespace tallyprobe
