#include "ProgramGuard.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

namespace tallygate {

namespace {

constexpr int kFailed = 1;

// Per thread: a worker that runs out of memory names its own task, or none.
std::string& Activity() {
    thread_local std::string activity;
    return activity;
}

// Read-only for the output descriptors and write-only for input, so every
// use fails as it would on the closed descriptor it stands in for.
void HoldIfClosed(int fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held != -1 && held != fd) {
        dup2(held, fd);
        close(held);
    }
}

// Output that was never written, or was written into a full disk, a closed
// descriptor or a broken file, is a failure of the program even when its
// work succeeded: the reader would get a truncated result and no sign of it.
// A stream that was closed and never written to is no failure.
void CheckOutput() {
    errno = 0;
    // std::cout writes through stdio, so this flushes stdout as well.
    std::cout.flush();
    const bool flushed = !std::cout.fail() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    const int flushError = flushed ? 0 : errno;
    const bool pending = __fpending(stdout) > 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0 || (!pending && errno == EBADF);
    if (flushed && closed) return;
    const int reason = flushError != 0 ? flushError : errno;
    std::fprintf(stderr, "%s: write error on standard output%s%s\n", program_invocation_short_name,
                 reason != 0 ? ": " : "", reason != 0 ? std::strerror(reason) : "");
    std::_Exit(kFailed);
}

bool IsOutOfMemory(std::exception_ptr error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Any other reason to terminate keeps the runtime's own report and abort.
[[noreturn]] void Terminate() {
    if (IsOutOfMemory(std::current_exception())) {
        std::fflush(stdout);
        std::_Exit(ReportOutOfMemory());
    }
    __gnu_cxx::__verbose_terminate_handler();
    std::abort();
}

}  // namespace

void GuardProgram(std::string activity) {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) HoldIfClosed(fd);
    std::atexit(CheckOutput);
    std::set_terminate(Terminate);
    SetActivity(std::move(activity));
}

void SetActivity(std::string activity) { Activity() = std::move(activity); }

int ReportOutOfMemory() noexcept {
    const std::string& activity = Activity();
    std::fputs(program_invocation_short_name, stderr);
    std::fputs(": 内存不足", stderr);
    if (!activity.empty()) {
        std::fputs(" (while ", stderr);
        std::fputs(activity.c_str(), stderr);
        std::fputs(")", stderr);
    }
    std::fputs("\n", stderr);
    return kFailed;
}

}  // namespace tallygate
