// tallysim: the accounting platform's open API on this machine, for offline
// development, demonstrations and tests.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <ProgramGuard.h>
#include <TextHelpers.h>
#include <UserFolders.h>

#include "SimConfig.h"
#include "SimServer.h"

namespace {

// Printed for --help, and to standard error after every usage error.
constexpr const char* kUsage =
    "usage: tallysim [--host ADDRESS] [--port PORT] [--data DIR] [--config FILE] [LIMITS]\n"
    "\n"
    "Serves the local-network router /Webapi/Router, the wide-area router\n"
    "/Qoropenapi/router/ and the routing service /Zirozoriz/get_server_url.\n"
    "\n"
    "  --host ADDRESS  address to listen on (default 127.0.0.1)\n"
    "  --port PORT     port to listen on, 0 for any free one (default 10001)\n"
    "  --data DIR      folder of the account-set databases, seeded when missing\n"
    "                  (default $XDG_DATA_HOME/tallysim or ~/.local/share/tallysim)\n"
    "  --config FILE   enterprises, credentials, products and account sets as JSON\n"
    "                  (default: the built-in demo set, see the documentation below)\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Limits (SIZE in bytes, or with K, M or G; times in seconds, \"0.5\" allowed):\n"
    "  --max-body SIZE        largest request body (default 64M); a larger one is\n"
    "                         refused with an answer envelope saying so\n"
    "  --max-result SIZE      largest query result as JSON text (default 64M)\n"
    "  --query-timeout SECS   longest time a query may run (default 10)\n"
    "  --header-timeout SECS  time for a request's line and headers (default 10)\n"
    "  --body-timeout SECS    time for a request's body (default 60)\n"
    "\n"
    "The first line on standard output is \"listening on ADDRESS:PORT\". Started at a\n"
    "terminal, it then shows the tallygate config set lines that point the kit at it.\n"
    "SIGINT or SIGTERM stops the simulator.\n"
    "\n"
    "Documentation: /usr/share/doc/tallygate-cli/tallysim.md from the packages\n"
    "(PREFIX/share/doc/tallygate-cli/tallysim.md after cmake --install), sim/README.md\n"
    "in the source tree.\n";

// Runtime failures exit with 1 and usage errors with 2, so a script can tell a bad command line
// from a failed start.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// dataDir stays empty until ParseOptions fills in the default, and only when it is needed.
struct Options {
    std::string host = "127.0.0.1";
    int port = 10001;
    std::filesystem::path dataDir;
    std::optional<std::filesystem::path> configFile;
    tallysim::ServerLimits limits;
    bool help = false;
    bool version = false;
};

// A non-numeric text makes stoi throw, which is swallowed and leaves used at 0, so the check below
// refuses it. Empty text gives used == size == 0, but port is still -1 and is refused too.
int ParsePort(const std::string& text) {
    std::size_t used = 0;
    int port = -1;
    try {
        port = std::stoi(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || port < 0 || port > 65535) throw UsageError("--port needs a number from 0 to 65535");
    return port;
}

// A whole number of bytes, or of kibi-, mebi- or gibibytes with K, M or G.
std::size_t ParseSize(const std::string& name, const std::string& text) {
    // from_chars stops at the first non-digit, and whatever follows must be exactly one unit
    // letter. The cap keeps the result at or below 2^40 bytes. For example, "64M" gives 64 << 20 =
    // 67108864, while "2048G" exceeds 2^10 and is refused. A lower-case "k", a value of 0 or empty
    // text are all refused.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    const int shift = unit.empty() ? 0 : unit == "K" ? 10 : unit == "M" ? 20 : unit == "G" ? 30 : -1;
    if (error != std::errc() || shift < 0 || value == 0 || value > (std::uint64_t{1} << (40 - shift))) {
        throw UsageError(name + " needs a size from 1 byte to 1T, such as 65536, 64K or 64M");
    }
    return static_cast<std::size_t>(value << shift);
}

// Seconds, possibly with a fraction ("0.5"), read the same in every locale.
std::chrono::milliseconds ParseSeconds(const std::string& name, const std::string& text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The negated range test also refuses NaN, which from_chars can parse from "nan", because
    // every comparison with NaN is false.
    if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0.001 && seconds <= 86400)) {
        throw UsageError(name + " needs a number of seconds from 0.001 to 86400");
    }
    // Rounds to the nearest millisecond, so "0.0015" becomes 1.5 + 0.5 = 2 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
}

// A failure to find the user's base folder becomes a usage error that points to --data.
std::filesystem::path DefaultDataDir() {
    try {
        return tallygate::UserBaseFolder("XDG_DATA_HOME", "/.local/share") / "tallysim";
    } catch (const std::runtime_error& e) {
        throw UsageError(std::string(e.what()) + ": give --data DIR");
    }
}

// "--data=" sets an empty path, which ParseOptions then replaces with the default folder.
void ApplyOption(Options& options, const std::string& name, const std::string& value) {
    if (name == "--host") {
        options.host = value;
    } else if (name == "--port") {
        options.port = ParsePort(value);
    } else if (name == "--data") {
        options.dataDir = value;
    } else if (name == "--config") {
        options.configFile = value;
    } else if (name == "--max-body") {
        options.limits.maxBody = ParseSize(name, value);
    } else if (name == "--max-result") {
        options.limits.query.maxResultBytes = ParseSize(name, value);
    } else if (name == "--query-timeout") {
        options.limits.query.timeout = ParseSeconds(name, value);
    } else if (name == "--header-timeout") {
        options.limits.headerTimeout = ParseSeconds(name, value);
    } else if (name == "--body-timeout") {
        options.limits.bodyTimeout = ParseSeconds(name, value);
    } else {
        throw UsageError("unknown option " + name);
    }
}

// Options come as "--name value" or "--name=value".
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        // Only the first '=' splits, so a value may itself contain '='. Without one, the next
        // argument is taken as the value even if it starts with "--". A bare word such as "x"
        // followed by more arguments ends up as "unknown option x".
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            ApplyOption(options, arg.substr(0, equals), arg.substr(equals + 1));
        } else if (i + 1 < argc) {
            ApplyOption(options, arg, argv[++i]);
        } else {
            // Reached only for the last argument when it has no '=' and nothing follows it.
            throw UsageError(arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unexpected argument " + arg);
        }
    }
    // The default is looked up only when serving, so --help and --version work even when no home
    // folder can be found.
    if (options.dataDir.empty() && !options.help && !options.version) options.dataDir = DefaultDataDir();
    return options;
}

// Passed to SimServer as its LogSink, with one timestamped line on standard error per request.
void LogLine(const std::string& line) {
    // One call a line: stdio locks the stream, so lines of concurrent
    // requests never interleave.
    std::fprintf(stderr, "%s %s\n", tallygate::NowTimestamp().c_str(), line.c_str());
}

// The same set is blocked in Serve and then waited for with sigwait.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Sent by the listener when it ends on its own.
    sigaddset(&signals, SIGUSR1);
    return signals;
}

// A value as one word of a shell command line.
std::string ShellWord(const std::string& text) {
    // A word made only of these characters is printed as it stands. Anything else is put in single
    // quotes, with each inner quote closed, escaped and reopened: it's becomes 'it'\''s'. An empty
    // value becomes ''.
    const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                "0123456789_.-:/") == std::string::npos;
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Someone who starts the simulator at a terminal is shown how to point the
// kit at it; a program reading the output gets the "listening on" line alone.
void ShowKitSettings(const std::string& accountSet, const std::string& host, int port) {
    // Standard output is used if it is a terminal, otherwise standard error if that is one. With
    // neither, nothing beyond the "listening on" line is shown.
    std::FILE* out = ::isatty(STDOUT_FILENO) ? stdout : ::isatty(STDERR_FILENO) ? stderr : nullptr;
    if (!out) return;
    std::fputs("Point the tallygate kit at this simulator with:\n", out);
    std::fputs("  tallygate config set Channel 1\n", out);
    // APISvrIP is printed only when the host differs from the default address.
    if (host != "127.0.0.1") std::fprintf(out, "  tallygate config set APISvrIP %s\n", ShellWord(host).c_str());
    std::fprintf(out, "  tallygate config set APISvrPort %d\n", port);
    if (!accountSet.empty()) std::fprintf(out, "  tallygate config set AccountDB %s\n", ShellWord(accountSet).c_str());
    // use-sim reaches the simulator on this machine's loopback address only.
    if (host == "127.0.0.1") std::fprintf(out, "or all at once with:\n  tallygate config use-sim %d\n", port);
    std::fflush(out);
}

// Serves until SIGINT or SIGTERM. The stop signals are blocked in every
// thread and taken here with sigwait, so stopping runs as ordinary code
// rather than inside a signal handler.
int Serve(const Options& options) {
    const sigset_t signals = StopSignals();
    // Blocked before any thread is started, so threads created later inherit the mask and these
    // signals reach only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    tallysim::SimConfig config = options.configFile ? tallysim::LoadConfig(*options.configFile) : tallysim::DemoConfig();
    // Empty when the configuration has no account sets, in which case no AccountDB line is shown.
    const std::string firstSet = config.accountSets.empty() ? std::string() : config.accountSets.front().FDBName;
    tallysim::SimServer server(std::move(config), options.dataDir, options.limits, LogLine);
    // A failed bind throws std::runtime_error, which main reports with exit status 1.
    const int port = server.Bind(options.host, options.port);
    // The port bound is printed, not the one asked for, so port 0 shows the real free port.
    std::printf("listening on %s:%d\n", options.host.c_str(), port);
    std::fflush(stdout);
    ShowKitSettings(firstSet, options.host, port);

    const pthread_t mainThread = pthread_self();
    // Written by the listener thread and read only after join, which orders the two accesses.
    bool listened = false;
    std::atomic<bool> ended = false;
    std::thread listener([&] {
        listened = server.Listen();
        ended = true;
        // Wakes the sigwait below when Listen returns without a stop signal, whether serving
        // failed to start or ended on its own.
        pthread_kill(mainThread, SIGUSR1);
    });
    // A stop signal that came before the server listens stays pending
    // (blocked) until it does, so the stop cannot be lost.
    while (!server.Listening() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int received = 0;
    // Returns with the first of SIGINT, SIGTERM or SIGUSR1. Stop is called in every case, and join
    // waits for Listen to return.
    sigwait(&signals, &received);
    server.Stop();
    listener.join();
    // SIGUSR1 means the listener ended by itself. listened tells whether serving ever started.
    if (received == SIGUSR1) {
        std::fprintf(stderr, "tallysim: the server stopped unexpectedly%s\n", listened ? "" : " (could not listen)");
        return kExitFailure;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    tallygate::GuardProgram("serving");
    try {
        const Options options = ParseOptions(argc, argv);
        if (options.help) {
            std::fputs(kUsage, stdout);
            return EXIT_SUCCESS;
        }
        if (options.version) {
            // The version macro must be a string literal, since it is joined to "tallysim " at
            // compile time.
            std::puts("tallysim " TALLYGATE_VERSION);
            return EXIT_SUCCESS;
        }
        return Serve(options);
    } catch (const std::bad_alloc&) {
        return tallygate::ReportOutOfMemory();
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tallysim: %s\n%s", e.what(), kUsage);
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tallysim: %s\n", e.what());
        return kExitFailure;
    }
}
