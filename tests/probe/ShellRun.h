#pragma once
// Runs a command line as people run the ones the tool gives them: by a
// POSIX shell, with no proxy and no curl configuration of their own in the
// way, so a test talks to 127.0.0.1 and nothing else.
#include <string>

namespace tallyprobe {

struct ShellRun {
    int exitCode = -1;  // -1: it did not finish within the time allowed
    std::string out;
    std::string err;
};

// sh -c LINE.
ShellRun RunShell(const std::string& line);

// The line fed to sh on its standard input, as when it is pasted into a
// terminal: the line itself is no argument of any program, so its length is
// not bounded by the system's limit on one argument.
ShellRun RunShellFromInput(const std::string& line);

}  // namespace tallyprobe
