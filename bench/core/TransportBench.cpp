// Transport figures:
//  1. CPU time the process spends while PostData waits 3 s for a slow
//     answer, as a share of the wall time: three runs alone, three while
//     other processes keep every core busy (target: at most 1 % in each);
//  2. round-trip rate of CComm::PostData against a local keep-alive server,
//     next to plain libcurl posting the same body (target: ratio at least
//     0.9 in every run). Several runs, first with the threads free to use
//     any core (the server then mostly answers from the other one), then
//     with all of them pinned to one core; each run's ratio and the spread
//     are printed.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <httplib.h>

#include <tallygate/CComm.h>

#include "ScratchStore.h"
#include "WireTap.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

template <typename Call>
double Micros(Call call) {
    const auto started = Clock::now();
    call();
    return std::chrono::duration<double, std::micro>(Clock::now() - started).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Sets the CPU mask of every thread of the process (the server's included).
void SetAffinityOfAllThreads(const cpu_set_t& mask) {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] != '.') ::sched_setaffinity(std::atoi(task->d_name), sizeof mask, &mask);
    }
    ::closedir(tasks);
}

// Processes that spin on every core until they are killed: a machine where
// the waiting thread is never alone.
std::vector<pid_t> KeepCoresBusy() {
    std::vector<pid_t> spinners;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::atomic<unsigned long> spins{0};
            for (;;) spins.fetch_add(1, std::memory_order_relaxed);
        }
        if (pid > 0) spinners.push_back(pid);
    }
    return spinners;
}

void Stop(const std::vector<pid_t>& spinners) {
    for (const pid_t pid : spinners) ::kill(pid, SIGKILL);
    for (const pid_t pid : spinners) ::waitpid(pid, nullptr, 0);
}

// The process's CPU time over the wall time of one PostData that waits 3 s.
double WaitingCpuShare(tallygate::CComm& comm, const std::string& url, const std::string& body, const char* how) {
    std::string answer, error;
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = Clock::now();
    comm.PostData(url, body, false, nullptr, &answer, &error);
    const double wall = Seconds(Clock::now() - wall0);
    const double cpu = ProcessCpuSeconds() - cpu0;
    std::printf("waiting for a slow answer, %s: wall %.3f s, cpu %.4f s, cpu/wall %.2f %%\n", how, wall, cpu,
                100 * cpu / wall);
    return 100 * cpu / wall;
}

// One run: PostData and a plain libcurl POST take turns call by call, so
// whatever else the machine does slows both alike. The rate ratio is the
// plain median round-trip time over PostData's.
double RateRatio(tallygate::CComm& comm, CURL* plain, const std::string& url, const std::string& body, int calls) {
    std::string answer, error;
    std::vector<double> ours, theirs;
    for (int i = 0; i < calls; ++i) {
        ours.push_back(Micros([&] {
            if (!comm.PostData(url, body, false, nullptr, &answer, &error)) std::fprintf(stderr, "failed: %s\n", error.c_str());
        }));
        theirs.push_back(Micros([&] { curl_easy_perform(plain); }));
    }
    return Median(theirs) / Median(ours);
}

void PrintRuns(const char* how, std::vector<double> ratios, const char* note = "target: every run >= 0.9") {
    std::printf("%s: ratio per run", how);
    for (double ratio : ratios) std::printf(" %.3f", ratio);
    std::sort(ratios.begin(), ratios.end());
    std::printf("; min %.3f, median %.3f, max %.3f (%s)\n", ratios.front(), ratios[ratios.size() / 2], ratios.back(),
                note);
}

}  // namespace

int main() {
    const ScratchStore store;
    httplib::Server server;
    server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        res.set_content("{}", "application/json");
    });
    server.Post("/fast", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"code":200,"data":{"Result":200,"Data":"[]"}})", "application/json");
    });
    // A keep-alive server as the platform runs it: connections stay open
    // across requests.
    server.set_keep_alive_max_count(100000);
    server.set_tcp_nodelay(true);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string body = "Method=qor.APP004088.acctplatform.AcctController.DealAcctPlatForm&CustData=" +
                             std::string(R"({"ProductID":"S1S013S001","AccountDB":"demo","Data":{"Action":"GetData"}})");

    tallygate::CComm comm;
    double worstShare = 0;
    for (int run = 0; run < 3; ++run) worstShare = std::max(worstShare, WaitingCpuShare(comm, base + "/slow", body, "alone"));
    const std::vector<pid_t> spinners = KeepCoresBusy();
    const std::string busy = "every core kept busy by " + std::to_string(spinners.size()) + " other processes";
    for (int run = 0; run < 3; ++run) worstShare = std::max(worstShare, WaitingCpuShare(comm, base + "/slow", body, busy.c_str()));
    Stop(spinners);
    std::printf("CPU while waiting, worst of 6 runs: %.2f %% of the wall time (target <= 1 %%)\n", worstShare);

    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string url = base + "/fast";
    CURL* plain = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "CONTENT-TYPE: application/x-www-form-urlencoded;charset=UTF-8");
    curl_easy_setopt(plain, CURLOPT_URL, url.c_str());
    curl_easy_setopt(plain, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(plain, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(plain, CURLOPT_WRITEFUNCTION, &Discard);

    constexpr int kCalls = 2000, kRuns = 5;
    RateRatio(comm, plain, url, body, 200);  // warm both paths up
    cpu_set_t free{};
    ::sched_getaffinity(0, sizeof free, &free);
    std::vector<double> unpinned, pinned;
    for (int run = 0; run < kRuns; ++run) unpinned.push_back(RateRatio(comm, plain, url, body, kCalls));
    cpu_set_t one{};
    CPU_SET(0, &one);
    SetAffinityOfAllThreads(one);
    for (int run = 0; run < kRuns; ++run) pinned.push_back(RateRatio(comm, plain, url, body, kCalls));
    SetAffinityOfAllThreads(free);
    // What a tool that shows the exchange pays: libcurl's account of every
    // byte plus a copy of the answer.
    std::size_t heard = 0;
    tallygate::SetWireListener([&heard](const tallygate::WireExchange& wire) { heard += wire.requestHead.size(); });
    std::vector<double> listened;
    for (int run = 0; run < kRuns; ++run) listened.push_back(RateRatio(comm, plain, url, body, kCalls));
    tallygate::SetWireListener(nullptr);
    std::printf("round trips, PostData against plain libcurl, %d runs of %d calls each in turn\n", kRuns, kCalls);
    PrintRuns("any core  ", unpinned);
    PrintRuns("one core  ", pinned);
    PrintRuns("listened  ", listened, heard > 0 ? "a wire listener set, any core; no target" : "the listener heard nothing");

    curl_slist_free_all(headers);
    curl_easy_cleanup(plain);
    server.stop();
    serving.join();
    return 0;
}
