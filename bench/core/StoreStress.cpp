// Many processes of one user racing on a settings store that does not exist
// yet, as several "tallygate config set" started at once do. Each round
// makes a fresh store; its processes are released together, then each opens
// the store, writes keys of its own one by one, saves the connection
// settings and loads them again, and reads back everything it wrote.
//
//   bench_store_stress [ROUNDS [PROCESSES]]     (default 50 rounds of 8)
//
// Prints every failure a process reports and a summary; exits 1 when any
// round lost a write or failed.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchStore.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "ThreadContext.h"

namespace {

constexpr int kKeysEach = 20;

std::string KeyOf(int process, int i) { return "stress" + std::to_string(process) + "_" + std::to_string(i); }

// One racing process: returns the number of lost or failed writes.
int Race(int process) {
    using namespace tallygate;
    int lost = 0;
    for (int i = 0; i < kKeysEach; ++i) WriteSetting(KeyOf(process, i), std::to_string(i));
    SavedSettings().AccountDB = "db" + std::to_string(process);
    SaveSettings();
    LoadSettings();
    if (WorkingSettings().AccountDB.rfind("db", 0) != 0) ++lost;
    for (int i = 0; i < kKeysEach; ++i) {
        if (ReadSetting(KeyOf(process, i), "missing") != std::to_string(i)) ++lost;
    }
    return lost;
}

// Forks the processes, holds them at a pipe until all exist, then lets
// them go at once. Returns how many of them failed.
int Round(int processes) {
    int gate[2];
    if (::pipe(gate) != 0) return processes;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char go = 0;
            if (::read(gate[0], &go, 1) < 0) ::_exit(3);
            try {
                ::_exit(Race(p) == 0 ? 0 : 2);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "process %d: %s\n", p, error.what());
                ::_exit(1);
            }
        }
        if (child > 0) children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // end of file releases every reader at the same moment
    int failed = processes - static_cast<int>(children.size());
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
    const int processes = argc > 2 ? std::atoi(argv[2]) : 8;
    if (rounds <= 0 || processes <= 0) {
        std::fprintf(stderr, "usage: %s [ROUNDS [PROCESSES]]\n", argv[0]);
        return 2;
    }
    const ScratchStore scratch;
    const std::string store = tallygate::SettingsStore::DefaultPath();
    int failedRounds = 0, failedProcesses = 0;
    for (int round = 0; round < rounds; ++round) {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(store + suffix, ignored);
        const int failed = Round(processes);
        failedProcesses += failed;
        if (failed > 0) ++failedRounds;
    }
    std::printf("%d rounds of %d processes on a fresh store: %d rounds failed, %d processes failed\n", rounds, processes,
                failedRounds, failedProcesses);
    return failedRounds == 0 ? 0 : 1;
}
