#pragma once
// What every program of the kit does at the top of main: its standard output
// is checked when it ends, and running out of memory is reported instead of
// aborting. Needs nothing but the C++ runtime, so the updater and its
// extractor use it without taking in the rest of the kit.
#include <string>

namespace tallygate {

// Called first in main, with what the program is about to do ("serving",
// "extracting the archive"):
// - a standard descriptor that came closed is held on /dev/null, opened the
//   wrong way round, so reads and writes on it still fail as on a closed one
//   while no file the program opens can take its number;
// - at exit, standard output is flushed and closed; if anything written to
//   it did not get out, the program says so on stderr and exits with 1;
// - std::bad_alloc that escapes where it cannot be caught (a destructor, a
//   noexcept function) ends the program as ReportOutOfMemory does rather
//   than aborting.
void GuardProgram(std::string activity);

// What the calling thread is doing now, named when memory runs out.
void SetActivity(std::string activity);

// For main's catch of std::bad_alloc: "PROGRAM: 内存不足 (while ACTIVITY)" on
// stderr, written without allocating; returns the exit status 1.
int ReportOutOfMemory() noexcept;

}  // namespace tallygate
