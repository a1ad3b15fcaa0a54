/*
 * Splits and builds Windows-style command lines, starts programs with posix_spawnp, and ends a
 * process found by scanning /proc. SplitCommandLine reads the text once, handing each run of
 * backslashes to TakeBackslashes, which may also consume the quote after it; QuoteArgument writes
 * text that the splitter turns back into the same argument. RunExe feeds the split line to
 * StartProcess and drops the result. KillProcess walks process ids in ascending order and compares
 * the file name of each one's executable link.
 */
#include "ModProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <vector>

// Passed to posix_spawnp so the child gets this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace ModProcess {

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Backslashes before a quote escape it and each other; elsewhere they are
// ordinary characters.
void TakeBackslashes(const QString& line, qsizetype& i, QString& arg)
{
    qsizetype count = 0;
    while (i < line.size() && line[i] == u'\\') ++count, ++i;
    if (i < line.size() && line[i] == u'"') {
        // Example: three backslashes before a quote give one backslash, and the odd count makes
        // the quote literal and consumes it; with two backslashes, the quote is left for the
        // caller to toggle grouping.
        arg += QString(count / 2, u'\\');
        if (count % 2 == 1) arg += u'"', ++i;
    } else {
        arg += QString(count, u'\\');
    }
}

std::vector<pid_t> ProcessIds()
{
    std::vector<pid_t> ids;
    std::error_code ec;
    // With ec, a /proc that cannot be opened gives no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes; entries such as "self" are skipped.
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit))
            ids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The executable's file name of a process; a program whose file was replaced
// while it runs is still reported under its name.
QString ExecutableName(pid_t pid)
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    // Processes that have ended, or whose link cannot be read, get an empty name.
    if (ec) return {};
    QString name = QString::fromStdString(exe.filename().string());
    const QString deleted = QStringLiteral(" (deleted)");
    if (name.endsWith(deleted)) name.chop(deleted.size());
    return name;
}

}  // namespace

QStringList SplitCommandLine(const QString& sCmdLine)
{
    QStringList args;
    qsizetype i = 0;
    while (true) {
        while (i < sCmdLine.size() && IsBlank(sCmdLine[i])) ++i;
        // Trailing blanks add no argument, and blank or empty input gives an empty list.
        if (i >= sCmdLine.size()) return args;
        QString arg;
        bool quoted = false;
        while (i < sCmdLine.size() && (quoted || !IsBlank(sCmdLine[i]))) {
            const QChar c = sCmdLine[i];
            if (c == u'\\') {
                TakeBackslashes(sCmdLine, i, arg);
            } else if (c == u'"' && quoted && i + 1 < sCmdLine.size() && sCmdLine[i + 1] == u'"') {
                arg += u'"', i += 2;
            } else if (c == u'"') {
                quoted = !quoted, ++i;
            } else {
                arg += c, ++i;
            }
        }
        // Appended even when empty, so "" on its own gives one empty argument.
        args.append(arg);
    }
}

QString QuoteArgument(const QString& sArg)
{
    // An empty argument has to be quoted, or splitting would drop it.
    const bool plain = !sArg.isEmpty()
        && std::none_of(sArg.begin(), sArg.end(), [](QChar c) { return IsBlank(c) || c == u'"'; });
    if (plain) return sArg;
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : sArg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes that end up before a quote must be doubled.
        out += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        out += c;
        backslashes = 0;
    }
    out += QString(backslashes * 2, u'\\');
    return out + u'"';
}

pid_t StartProcess(const QStringList& argv)
{
    if (argv.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    std::vector<std::string> storage;
    for (const QString& arg : argv) storage.push_back(arg.toStdString());
    std::vector<char*> pointers;
    // The pointers point into storage, which must outlive the spawn call and must not grow
    // afterwards.
    for (std::string& arg : storage) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, so this
    // process's masks and ignored signals do not carry over.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, pointers[0], nullptr, &attr, pointers.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawnp returns its error number instead of setting errno.
        errno = rc;
        return -1;
    }
    return pid;
}

void RunExe(const QString& sCmdLine)
{
    StartProcess(SplitCommandLine(sCmdLine));
}

bool KillProcess(const QString& sExeName)
{
    for (const pid_t pid : ProcessIds()) {
        // Stops at the first match even when kill fails, so later processes with the same name are
        // not tried.
        if (ExecutableName(pid) == sExeName) return ::kill(pid, SIGKILL) == 0;
    }
    return false;
}

}  // namespace ModProcess
