// Threads of one program and other processes writing one settings store at
// once: each thread has its own CSync and writes and reads back keys of its
// own and the connection settings, while other processes write keys of
// theirs. Every write that returned must be found again, no call may fail,
// and the program's open descriptors must stay flat.
//
//   bench_store_threads [SECONDS [THREADS [PROCESSES]]]   (default 30 16 8)
//
// Prints the figures; exits 1 when anything was lost or failed.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <tallygate/CSync.h>

#include "ScratchStore.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "ThreadContext.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
    long writes = 0;
    long last = -1;  // the last value written that the store acknowledged
    long errors = 0;
    long lost = 0;   // a read that did not return what was just written
};

long OpenDescriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

// Writes key = 0, 1, 2, ... until the deadline, reading each one back; every
// tenth round also saves the connection settings and loads them again.
Tally Hammer(const std::string& key, Clock::time_point deadline, bool connectionSettings) {
    using namespace tallygate;
    Tally tally;
    for (long i = 0; Clock::now() < deadline; ++i) {
        try {
            WriteSetting(key, std::to_string(i));
            tally.last = i;
            ++tally.writes;
            if (ReadSetting(key, "missing") != std::to_string(i)) ++tally.lost;
            if (connectionSettings && i % 10 == 0) {
                SavedSettings().AccountDB = key + "_" + std::to_string(i);
                SaveSettings();
                LoadSettings();
                if (WorkingSettings().AccountDB.empty()) ++tally.lost;
            }
        } catch (const std::exception& error) {
            if (tally.errors++ < 3) std::fprintf(stderr, "%s: %s\n", key.c_str(), error.what());
        }
    }
    return tally;
}

struct Writer {
    pid_t pid;
    int report;  // the read end of the pipe its tally comes back on
};

// The other processes start before any thread, so none inherits a thread's
// state half-way; they wait for the pipe's end of file to begin together.
std::vector<Writer> StartWriters(int processes, const int gate[2], Clock::time_point deadline) {
    std::vector<Writer> writers;
    for (int p = 0; p < processes; ++p) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) break;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            ::close(pipeEnds[0]);
            char go = 0;
            if (::read(gate[0], &go, 1) < 0) ::_exit(3);
            const Tally tally = Hammer("process" + std::to_string(p), deadline, false);
            if (::write(pipeEnds[1], &tally, sizeof tally) != sizeof tally) ::_exit(4);
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        if (child > 0) writers.push_back({child, pipeEnds[0]});
    }
    return writers;
}

Tally Collect(const Writer& writer) {
    Tally tally;
    if (::read(writer.report, &tally, sizeof tally) != sizeof tally) tally.errors = 1;
    ::close(writer.report);
    int status = 0;
    ::waitpid(writer.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++tally.errors;
    return tally;
}

// The value each key holds in the file at the end, through a connection of
// its own, against the last write that returned.
long LostAtTheEnd(const std::string& key, const Tally& tally) {
    tallygate::SettingsStore store(tallygate::SettingsStore::DefaultPath());
    const std::string held = store.Read(tallygate::kStoreApp, tallygate::kStoreSection, key).value_or("missing");
    if (held == std::to_string(tally.last)) return 0;
    std::fprintf(stderr, "%s: the last write acknowledged was %ld, the store holds %s\n", key.c_str(), tally.last,
                 held.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 16;
    const int processes = argc > 3 ? std::atoi(argv[3]) : 8;
    if (seconds <= 0 || threads <= 0 || processes < 0) {
        std::fprintf(stderr, "usage: %s [SECONDS [THREADS [PROCESSES]]]\n", argv[0]);
        return 2;
    }
    const ScratchStore scratch;
    tallygate::WriteSetting("created", "1");
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);

    int gate[2];
    if (::pipe(gate) != 0) return 2;
    std::vector<Writer> writers = StartWriters(processes, gate, deadline);
    ::close(gate[0]);
    ::close(gate[1]);

    std::vector<Tally> tallies(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const tallygate::CSync sync;  // each thread its own, as a program with worker threads has
            tallies[static_cast<std::size_t>(t)] = Hammer("thread" + std::to_string(t), deadline, true);
        });
    }
    // Descriptors once every thread has its connection, and the most seen after.
    std::this_thread::sleep_for(std::chrono::seconds(std::min(2, seconds)));
    const long settled = OpenDescriptors();
    long most = settled;
    while (Clock::now() < deadline) {
        most = std::max(most, OpenDescriptors());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (std::thread& worker : workers) worker.join();

    Tally sum;
    long lostAtEnd = 0;
    const auto add = [&](const std::string& key, const Tally& tally) {
        sum.writes += tally.writes;
        sum.errors += tally.errors;
        sum.lost += tally.lost;
        lostAtEnd += LostAtTheEnd(key, tally);
    };
    for (int t = 0; t < threads; ++t) add("thread" + std::to_string(t), tallies[static_cast<std::size_t>(t)]);
    for (int p = 0; p < processes; ++p) add("process" + std::to_string(p), Collect(writers[static_cast<std::size_t>(p)]));
    std::printf("%d s, %d threads with a CSync each, %d writer processes: %ld acknowledged writes, %ld errors, "
                "%ld reads behind their write, %ld keys behind their last write; open descriptors %ld after "
                "start-up, at most %ld\n",
                seconds, threads, processes, sum.writes, sum.errors, sum.lost, lostAtEnd, settled, most);
    const bool sound = sum.errors == 0 && sum.lost == 0 && lostAtEnd == 0 && most == settled;
    std::printf("%s\n", sound ? "PASS" : "FAIL");
    return sound ? 0 : 1;
}
