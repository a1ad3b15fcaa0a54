#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Starting and stopping programs by name, the way the update run needs it.
namespace ModProcess {

// File-name suffix of executables on this platform (none on Linux).
inline constexpr const char* kExeSuffix = "";

// Splits a command line into arguments as the Windows command line does:
// blanks separate, double quotes group (a doubled quote inside quotes is a
// literal one), backslashes are literal unless they precede a quote.
QStringList SplitCommandLine(const QString& sCmdLine);
// The inverse: one argument written so that SplitCommandLine gives it back.
QString QuoteArgument(const QString& sArg);

// Starts argv[0] (searched on PATH when it has no slash) with the remaining
// arguments, without a shell, in a session of its own so it outlives us.
// Returns the process id, or -1 with errno set.
pid_t StartProcess(const QStringList& argv);

// Starts a command line and returns at once; a failure to start is not
// reported to the caller.
void RunExe(const QString& sCmdLine);

// Terminates the first running process (lowest id) whose executable file name
// equals sExeName exactly, case included. True when one was terminated.
bool KillProcess(const QString& sExeName);

}  // namespace ModProcess
