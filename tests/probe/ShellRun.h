#pragma once
// Runs a command line as people run the ones the tool gives them: by a
// POSIX shell, with no proxy and no curl configuration of their own in the
// way, so a test talks to 127.0.0.1 and nothing else.
#include <string>
#include <vector>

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

// The program (arguments[0], a path) on a terminal of its own, as a person
// at a terminal runs it: once the terminal shows prompt, typed is typed.
// out is everything the terminal showed.
ShellRun RunAtTerminal(const std::vector<std::string>& arguments, const std::string& prompt,
                       const std::string& typed);

}  // namespace tallyprobe
